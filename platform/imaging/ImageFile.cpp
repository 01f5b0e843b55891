/*
 * Turns files into bitmaps and bitmaps into files. A load reads the whole file into memory, picks
 * a decoder by the leading bytes, adjusts the depth and moves the finished local bitmap into the
 * caller's record as its last step. An information request takes only a prefix of the file through
 * the same format test and header peek. A save runs the other way: the picture is encoded
 * completely in memory, then handed to ReplaceFileContents. Errors travel as result codes with a
 * text recorded by Fail, and the public functions turn a failed allocation into NO_MEMORY.
 */
#include "platform/imaging/ImageFile.h"

#include "platform/base/Unicode.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/ColorQuantizer.h"
#include "platform/imaging/ImagingInternal.h"
#include "platform/imaging/codecs/Codecs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace imaging_internal;

namespace {

// No file we can decode within the pixel limit is larger (a 200-megapixel 32-bit BMP is 800 MB).
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;
// Bounds what the header peek can see. A JPEG with more metadata than this ahead of its frame
// header is still recognised, but its size is reported as 0 x 0.
constexpr std::size_t kSniffBytes = 64 * 1024;


// Every test checks the length before touching the bytes, so empty or very short input ends as
// UNKNOWN.
int FormatFromBytes(const BYTE* data, std::size_t size)
{
    // The start-of-image marker is two bytes; the third is the 0xFF that opens the next marker.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return IMAGE_FORMAT_JPEG;
    static const BYTE pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0)
        return IMAGE_FORMAT_PNG;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return IMAGE_FORMAT_GIF;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return IMAGE_FORMAT_BMP;
    return IMAGE_FORMAT_UNKNOWN;
}

// The top byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by
// 24 would overflow an int. Bytes 00 00 01 00 give 256.
std::uint32_t BigEndian32(const BYTE* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
std::uint16_t BigEndian16(const BYTE* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint16_t LittleEndian16(const BYTE* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Reads at most kSniffBytes, but fileSize receives the size of the whole file, which the
// information record reports.
int ReadPrefix(const std::string& path, std::string* bytes, long long* fileSize)
{
    int fd = -1;
    int result = OpenRegularFile(path, &fd, fileSize);
    if (result != IMAGING_SUCCESS)
        return result;
    bytes->resize(std::min<std::size_t>(kSniffBytes, std::size_t(*fileSize)));
    std::size_t done = 0;
    while (done < bytes->size()) {
        // One read may deliver fewer bytes than asked for, so the loop continues at offset `done`
        // until the prefix is full.
        ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
        // A signal arrived before any byte was transferred; nothing is lost by asking again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    // If the file ended sooner than its size promised, the unused tail is cut off so that its zero
    // bytes are not parsed as header data.
    bytes->resize(done);
    return IMAGING_SUCCESS;
}

// The depth the caller asked for, from the decoder's native one.
int ConvertLoaded(ImageBitmap* loaded, int bitsPerPixel)
{
    if (bitsPerPixel == 0 || loaded->bitsPerPixel == bitsPerPixel)
        return IMAGING_SUCCESS;
    // Source and destination are the same record, so the bitmap is converted in place.
    return ChangeBitmapColorResolution(loaded, loaded, bitsPerPixel, 0);
}

// Only the JPEG and PNG decoders are told the wanted depth, and only JPEG the target size. GIF and
// BMP arrive in their decoder's own depth, which the conversion at the end corrects; it does
// nothing when the depth already fits.
int DecodeBytes(const std::string& path, const std::string& bytes, int bitsPerPixel, ImageBitmap* loaded,
                int targetWidth, int targetHeight)
{
    int result = IMAGING_SUCCESS;
    const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
    switch (FormatFromBytes(data, bytes.size())) {
    case IMAGE_FORMAT_JPEG:
        result = DecodeJpeg(data, bytes.size(), bitsPerPixel, loaded, targetWidth, targetHeight);
        break;
    case IMAGE_FORMAT_PNG: result = DecodePng(data, bytes.size(), bitsPerPixel, loaded); break;
    case IMAGE_FORMAT_GIF: result = DecodeGif(data, bytes.size(), loaded); break;
    case IMAGE_FORMAT_BMP: result = DecodeBmp(data, bytes.size(), loaded); break;
    default: return Fail(IMAGING_ERROR_UNKNOWN_FORMAT, path + " is not a GIF, BMP, JPEG or PNG file");
    }
    // A failed decode leaves no warning behind. The decoders see only bytes, so the path is added
    // to their error text here; the old detail is read before Fail records the new one.
    if (result != IMAGING_SUCCESS) {
        SetWarning(std::string());
        return Fail(result, GetImagingErrorDetail() + " (" + path + ")");
    }
    return ConvertLoaded(loaded, bitsPerPixel);
}

int DecodeFile(const std::string& path, int bitsPerPixel, ImageBitmap* loaded, int targetWidth = 0,
               int targetHeight = 0)
{
    SetWarning(std::string());
    std::string bytes;
    int result = ReadWholeFile(path, kMaxFileBytes, &bytes);
    if (result != IMAGING_SUCCESS)
        return result;
    return DecodeBytes(path, bytes, bitsPerPixel, loaded, targetWidth, targetHeight);
}

// Brings the bitmap to the depth the format writes, copying only when it differs.
const ImageBitmap* InDepth(const ImageBitmap* bitmap, int bitsPerPixel, ImageBitmap* spare, int* result)
{
    *result = IMAGING_SUCCESS;
    // The result is either the input itself or `spare`, so `spare` must live as long as the
    // returned pointer is used.
    if (bitmap->bitsPerPixel == bitsPerPixel)
        return bitmap;
    *result = ChangeBitmapColorResolution(const_cast<ImageBitmap*>(bitmap), spare, bitsPerPixel, 0);
    // This is returned after a failed conversion too: check `result` before using the pointer.
    return spare;
}

int EncodeAs(const ImageBitmap* bitmap, int format, int bitsPerPixel, int quality, EncodedBytes* out)
{
    // Holds the depth-converted copy, if one is made. It is declared outside the switch so that
    // `source` stays valid until the encoder has finished.
    ImageBitmap converted;
    int result = IMAGING_SUCCESS;
    const int own = bitmap->bitsPerPixel;
    switch (format) {
    case IMAGE_FORMAT_JPEG: {
        // libjpeg reads 32-bit rows directly and skips the fourth byte.
        const ImageBitmap* source = bitsPerPixel == 8 ? InDepth(bitmap, 8, &converted, &result) : bitmap;
        if (result != IMAGING_SUCCESS)
            return result;
        // An 8-bit bitmap saved with an explicit 24 or 32 is widened to 24, so the file is written
        // as colour. With 0 it goes to the encoder as grey.
        if (source->bitsPerPixel == 8 && bitsPerPixel != 8 && bitsPerPixel != 0)
            source = InDepth(bitmap, 24, &converted, &result);
        if (result != IMAGING_SUCCESS)
            return result;
        return EncodeJpeg(*source, JpegQualityFromFactor(quality), out);
    }
    case IMAGE_FORMAT_PNG: {
        // Any value outside 1 to 9 selects level 6, so a JPEG-style quality of 75 does no harm
        // here.
        const int level = quality >= 1 && quality <= 9 ? quality : 6;
        const int bits = bitsPerPixel == 0 ? own : bitsPerPixel;
        // Colour reduced to 8 bits becomes a palette image. A bitmap that is already 8-bit skips
        // this and is written as grey below.
        if (bits == 8 && own != 8) {
            IndexedPicture picture;
            QuantizeBitmap(*bitmap, &picture);
            return EncodePalettePng(picture.indices.data(), picture.width, picture.height, picture.paletteRgb.data(),
                                    picture.PaletteSize(), picture.transparentIndex, level, out);
        }
        const ImageBitmap* source = InDepth(bitmap, bits, &converted, &result);
        return result != IMAGING_SUCCESS ? result : EncodePng(*source, level, out);
    }
    // Neither the requested depth nor the quality has any effect on a GIF.
    case IMAGE_FORMAT_GIF: return EncodeGif(*bitmap, out);
    case IMAGE_FORMAT_BMP: {
        const ImageBitmap* source = InDepth(bitmap, bitsPerPixel == 0 ? own : bitsPerPixel, &converted, &result);
        return result != IMAGING_SUCCESS ? result : EncodeBmp(*source, out);
    }
    default: return Fail(IMAGING_ERROR_INVALID_ARGUMENT, "unknown file format " + std::to_string(format));
    }
}

}  // namespace

namespace imaging_internal {

// Append obtains the block from realloc, so it has to be released with free, not delete.
EncodedBytes::~EncodedBytes()
{
    std::free(data);
}

bool EncodedBytes::Append(const void* bytes, std::size_t count)
{
    // Comparing with the free space avoids the sum size + count, which could wrap; size does not
    // exceed capacity, so the subtraction cannot.
    if (count > capacity - size) {
        // Doubling keeps many small appends cheap. With 64 KiB allocated and 60 KiB used, adding
        // 10 KiB grows the block to 128 KiB, not 70.
        std::size_t wanted = std::max(capacity * 2, size + count);
        wanted = std::max<std::size_t>(wanted, 64 * 1024);
        void* grown = std::realloc(data, wanted);
        // After a failed realloc the old block is still valid and still owned, so the destructor
        // frees it as usual.
        if (!grown)
            return false;
        data = static_cast<BYTE*>(grown);
        capacity = wanted;
    }
    std::memcpy(data + size, bytes, count);
    size += count;
    return true;
}

namespace {
// A progressive JPEG is decoded from all of its coefficients, held at full size whatever the
// output scale: 64 two-byte values per 8 x 8 block of each component, blocks rounded up to MCUs.
long long ProgressiveCoefficientBytes(const BYTE* frame, std::size_t available, long long width, long long height)
{
    // frame: the start-of-frame segment after its length; precision, height, width, count, then
    // three bytes per component (id, sampling factors, table).
    if (available < 6)
        return 0;
    const int count = frame[5];
    // Guarantees that all the component entries read below lie inside the available bytes.
    if (count < 1 || available < 6 + 3 * std::size_t(count))
        return 0;
    // Starting at 1 keeps the divisors below above zero even if a damaged header gives sampling
    // factors of 0. In each factor byte the high four bits are horizontal, the low four vertical.
    int maxH = 1, maxV = 1;
    for (int i = 0; i < count; ++i) {
        maxH = std::max(maxH, frame[7 + 3 * i] >> 4);
        maxV = std::max(maxV, frame[7 + 3 * i] & 15);
    }
    // An MCU covers 8 x maxH by 8 x maxV pixels, rounded up at the edges. For 1000 x 600 with
    // factors 2x2, 1x1 and 1x1 that is 63 x 38 MCUs of 6 blocks: 14364 blocks, or 1838592 bytes.
    const long long mcuColumns = (width + 8LL * maxH - 1) / (8LL * maxH);
    const long long mcuRows = (height + 8LL * maxV - 1) / (8LL * maxV);
    long long blocks = 0;
    for (int i = 0; i < count; ++i)
        blocks += mcuColumns * (frame[7 + 3 * i] >> 4) * mcuRows * (frame[7 + 3 * i] & 15);
    return blocks * 64 * 2;
}
}  // namespace

// The outputs get defaults first, so a header that is too short or damaged yields size 0 x 0
// rather than an error. `decoderBytes` may be null.
void PeekHeaderSize(int format, const BYTE* data, std::size_t size, LONG* width, LONG* height, int* bitsPerPixel,
                    long long* decoderBytes)
{
    *width = *height = 0;
    if (decoderBytes)
        *decoderBytes = 0;
    *bitsPerPixel = 24;
    switch (format) {
    case IMAGE_FORMAT_PNG:
        // IHDR is the first chunk: type at 12, width at 16, height at 20, colour type at 25, hence
        // 26 bytes. Sizes beyond 31 bits are capped so they cannot turn negative.
        if (size >= 26 && std::memcmp(data + 12, "IHDR", 4) == 0) {
            *width = LONG(std::min<std::uint32_t>(BigEndian32(data + 16), 0x7FFFFFFF));
            *height = LONG(std::min<std::uint32_t>(BigEndian32(data + 20), 0x7FFFFFFF));
            const BYTE colorType = data[25];
            // Types 4 and 6 are grey and colour with an alpha channel.
            if (colorType == 4 || colorType == 6)
                *bitsPerPixel = 32;
        }
        break;
    case IMAGE_FORMAT_GIF:
        // This is the logical screen size, stored right after the six-byte signature.
        if (size >= 10) {
            *width = LittleEndian16(data + 6);
            *height = LittleEndian16(data + 8);
        }
        break;
    case IMAGE_FORMAT_BMP:
        // Byte 14 begins the length of the information header; 12 marks the old short form with
        // 16-bit dimensions.
        if (size >= 26 && data[14] == 12) {
            *width = LittleEndian16(data + 18);
            *height = LittleEndian16(data + 20);
        } else if (size >= 30) {
            std::int32_t w = std::int32_t(data[18] | (data[19] << 8) | (data[20] << 16) | (std::uint32_t(data[21]) << 24));
            // A negative height means the rows are stored top-down, so its magnitude is reported.
            // INT32_MIN has no positive counterpart and becomes 0. The width keeps its sign, so
            // callers must test for values above 0.
            std::int32_t h = std::int32_t(data[22] | (data[23] << 8) | (data[24] << 16) | (std::uint32_t(data[25]) << 24));
            *width = w;
            *height = h == INT32_MIN ? 0 : (h < 0 ? -h : h);
            if (LittleEndian16(data + 28) == 32)
                *bitsPerPixel = 32;
        }
        break;
    case IMAGE_FORMAT_JPEG: {
        // Walk the markers to the first start-of-frame.
        std::size_t at = 2;
        while (at + 4 <= size) {
            // Stray bytes between segments are skipped one at a time until the next 0xFF.
            if (data[at] != 0xFF) {
                ++at;
                continue;
            }
            const BYTE marker = data[at + 1];
            // A marker may be preceded by any number of 0xFF fill bytes; the last one belongs to
            // it.
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            // These markers stand alone, with no length field after them.
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;
                continue;
            }
            const std::size_t length = BigEndian16(data + at + 2);
            // C4, C8 and CC fall in the same range but do not start a frame.
            const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                                      marker != 0xCC;
            // From the marker on come 2 bytes of marker, 2 of length, 1 of precision, 2 of height
            // and 2 of width, 9 in all.
            if (startOfFrame && at + 9 <= size) {
                *height = BigEndian16(data + at + 5);
                *width = BigEndian16(data + at + 7);
                const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
                if (progressive && decoderBytes)
                    *decoderBytes = ProgressiveCoefficientBytes(data + at + 4, size - at - 4, *width, *height);
                return;
            }
            // The length counts its own two bytes, so a smaller value is corrupt and the search
            // stops with the size still 0.
            if (length < 2)
                return;
            // A segment at offset 2 with length 16 leads to offset 20.
            at += 2 + length;
        }
        break;
    }
    default: break;
    }
}

}  // namespace imaging_internal

int JpegQualityFromFactor(int factor)
{
    if (factor < 2 || factor > 255)
        factor = 2;
    // Spreads 253 factor steps over 99 quality steps: factor 50 gives 48 x 99 / 253 = 18.8,
    // rounded to 19, so quality 81.
    return 100 - int(std::lround((factor - 2) * 99.0 / 253.0));
}

int JpegFactorFromQuality(int quality)
{
    quality = std::clamp(quality, 1, 100);
    // Several factors share one quality, so a factor may not survive the round trip: 50 gives 81,
    // which gives 51. A quality from 1 to 100 does survive it.
    return 2 + int(std::lround((100 - quality) * 253.0 / 99.0));
}

namespace {
// `path` serves only the error text. On failure only the format field of `info` is written; a
// recognised file whose size could not be found still succeeds, with zeros.
int InfoFromBytes(const std::string& path, std::string_view bytes, long long fileSize, ImageFileInfo* info)
{
    const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
    ImageFileInfo found;
    found.fileSize = fileSize;
    found.format = FormatFromBytes(data, bytes.size());
    if (found.format == IMAGE_FORMAT_UNKNOWN) {
        info->format = IMAGE_FORMAT_UNKNOWN;
        return Fail(IMAGING_ERROR_UNKNOWN_FORMAT, path + " is not a GIF, BMP, JPEG or PNG file");
    }
    PeekHeaderSize(found.format, data, bytes.size(), &found.width, &found.height, &found.bitsPerPixel,
                   &found.decoderBytes);
    *info = found;
    return IMAGING_SUCCESS;
}
}  // namespace

ImageFileStamp GetImageFileStamp(const std::u16string& path)
{
    struct stat info {};
    if (StatAsCommitted(Utf16ToUtf8(path), &info) != 0)
        return ImageFileStamp();
    return StampOf(info);
}

int LoadImageFileChoosingSize(const std::u16string& path16, ImageBitmap* bitmap, const ImageLoadSizeChooser& chooseSize,
                              ImageFileInfo* info, ImageFileStamp* stamp)
{
    const std::string path = Utf16ToUtf8(path16);
    if (!bitmap)
        return Fail(IMAGING_ERROR_INVALID_ARGUMENT, "bad load request for " + path);
    try {
        SetWarning(std::string());
        std::string bytes;
        ImageFileStamp read;
        int result = ReadWholeFile(path, kMaxFileBytes, &bytes, &read);
        // Handed over before the result is checked, so the caller's stamp is overwritten even when
        // the read fails.
        if (stamp)
            *stamp = read;
        if (result != IMAGING_SUCCESS)
            return result;
        ImageFileInfo found;
        // Only the first bytes, as GetImageFileInfo reads: the size found is the one it tells.
        result = InfoFromBytes(path, std::string_view(bytes).substr(0, kSniffBytes), (long long)bytes.size(), &found);
        if (result != IMAGING_SUCCESS)
            return result;
        // Filled in before decoding, so the caller has the header's data even if the picture
        // itself turns out to be damaged.
        if (info)
            *info = found;
        int width = 0, height = 0;
        if (chooseSize && found.format == IMAGE_FORMAT_JPEG && found.width > 0 && found.height > 0)
            chooseSize(found, width, height);
        // A negative answer from the chooser means a full-size load here, whereas
        // LoadImageFileForSize refuses negative targets.
        if (width < 0 || height < 0)
            width = height = 0;
        ImageBitmap loaded;
        result = DecodeBytes(path, bytes, 0, &loaded, width, height);
        if (result != IMAGING_SUCCESS)
            return result;
        // Set on the local bitmap, so the move below replaces the caller's record with one that is
        // already complete.
        loaded.colorOrder = IMAGING_COLOR_ORDER_BGR;
        loaded.viewPerspective = IMAGING_VIEW_TOP_LEFT;
        *bitmap = std::move(loaded);
        return IMAGING_SUCCESS;
    } catch (const std::bad_alloc&) {
        return Fail(IMAGING_ERROR_NO_MEMORY, "out of memory loading " + path);
    }
}

int GetImageFileInfo(const std::string& path, ImageFileInfo* info)
{
    if (!info)
        return Fail(IMAGING_ERROR_INVALID_ARGUMENT, "null information record");
    try {
        std::string bytes;
        long long fileSize = 0;
        int result = ReadPrefix(path, &bytes, &fileSize);
        if (result != IMAGING_SUCCESS)
            return result;
        return InfoFromBytes(path, bytes, fileSize, info);
    } catch (const std::bad_alloc&) {
        return Fail(IMAGING_ERROR_NO_MEMORY, "out of memory reading " + path);
    }
}

int GetImageFileInfo(const std::u16string& path, ImageFileInfo* info)
{
    return GetImageFileInfo(Utf16ToUtf8(path), info);
}

int LoadImageFile(const std::string& path, ImageBitmap* bitmap, int bitsPerPixel, int colorOrder, DWORD flags)
{
    return LoadImageFileForSize(path, bitmap, 0, 0, bitsPerPixel, colorOrder, flags);
}

int LoadImageFileForSize(const std::string& path, ImageBitmap* bitmap, int targetWidth, int targetHeight,
                         int bitsPerPixel, int colorOrder, DWORD /*flags*/)
{
    // A depth of 8 is refused here although saving accepts it.
    if (!bitmap || (bitsPerPixel != 0 && bitsPerPixel != 24 && bitsPerPixel != 32) ||
        (colorOrder != 0 && colorOrder != IMAGING_COLOR_ORDER_BGR))
        return Fail(IMAGING_ERROR_INVALID_ARGUMENT, "bad load request for " + path);
    if (targetWidth < 0 || targetHeight < 0)
        return Fail(IMAGING_ERROR_INVALID_ARGUMENT, "negative target size " + std::to_string(targetWidth) + " x " +
                                                        std::to_string(targetHeight) + " for " + path);
    try {
        ImageBitmap loaded;
        int result = DecodeFile(path, bitsPerPixel, &loaded, targetWidth, targetHeight);
        if (result != IMAGING_SUCCESS)
            return result;
        loaded.colorOrder = IMAGING_COLOR_ORDER_BGR;
        loaded.viewPerspective = IMAGING_VIEW_TOP_LEFT;
        *bitmap = std::move(loaded);
        return IMAGING_SUCCESS;
    } catch (const std::bad_alloc&) {
        return Fail(IMAGING_ERROR_NO_MEMORY, "out of memory loading " + path);
    }
}

int LoadImageFileForSize(const std::u16string& path, ImageBitmap* bitmap, int targetWidth, int targetHeight,
                         int bitsPerPixel, int colorOrder, DWORD flags)
{
    return LoadImageFileForSize(Utf16ToUtf8(path), bitmap, targetWidth, targetHeight, bitsPerPixel, colorOrder, flags);
}

int LoadImageFile(const std::u16string& path, ImageBitmap* bitmap, int bitsPerPixel, int colorOrder, DWORD flags)
{
    return LoadImageFile(Utf16ToUtf8(path), bitmap, bitsPerPixel, colorOrder, flags);
}

int SaveImageFile(const std::string& path, const ImageBitmap* bitmap, int format, int bitsPerPixel, int quality,
                  DWORD /*flags*/)
{
    if (!bitmap)
        return Fail(IMAGING_ERROR_INVALID_ARGUMENT, "null bitmap record");
    if (!bitmap->IsAllocated())
        return Fail(IMAGING_ERROR_NO_BITMAP, "the bitmap to save is empty");
    if (bitsPerPixel != 0 && !IsSupportedDepth(bitsPerPixel))
        return Fail(IMAGING_ERROR_INVALID_ARGUMENT, "cannot save " + std::to_string(bitsPerPixel) + " bits per pixel");
    if (path.empty())
        return Fail(IMAGING_ERROR_FILE_OPEN, "empty file name");
    try {
        EncodedBytes encoded;
        // Encoding finishes before the target is touched, so an encoder error cannot affect an
        // existing file.
        int result = EncodeAs(bitmap, format, bitsPerPixel, quality, &encoded);
        if (result != IMAGING_SUCCESS)
            return result;
        return ReplaceFileContents(path, encoded.data, encoded.size);
    } catch (const std::bad_alloc&) {
        // Has to come before the general handler, since bad_alloc is itself a std::exception and
        // would otherwise be reported as a write error.
        return Fail(IMAGING_ERROR_NO_MEMORY, "out of memory saving " + path);
    } catch (const std::exception& e) {
        return Fail(IMAGING_ERROR_FILE_WRITE, "cannot save " + path + ": " + e.what());
    }
}

int SaveImageFile(const std::u16string& path, const ImageBitmap* bitmap, int format, int bitsPerPixel, int quality,
                  DWORD flags)
{
    return SaveImageFile(Utf16ToUtf8(path), bitmap, format, bitsPerPixel, quality, flags);
}

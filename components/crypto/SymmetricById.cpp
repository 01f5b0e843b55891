/*
 * Runs Rijndael, Twofish or Blowfish, chosen by a numeric id, over a byte range, a buffer or a
 * file. Each family translates the id by its own rule, then MakeCipher builds and keys a fresh
 * object. RunFileChunks does the file handling and calls back for each chunk with first and last
 * flags, from which the callbacks choose the one-buffer form or a chunk call. Chunks must be
 * processed in file order; for Rijndael a holder outside the cipher carries the chain between
 * them.
 */
#include "components/crypto/SymmetricById.h"

#include "components/crypto/BlowFish.h"
#include "components/crypto/Rijndael2.h"
#include "components/crypto/TwoFish.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/ProgressMonitor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Cipher { Rijndael, Twofish, Blowfish };

// passPhrase must not be null: SetPassPhrase would ignore it and the phrase the base constructor
// set would stay in force.
std::unique_ptr<SymmetricAlgorithm2> MakeCipher(Cipher kind, int keyBits, const char* passPhrase)
{
    std::unique_ptr<SymmetricAlgorithm2> cipher;
    switch (kind) {
    case Cipher::Rijndael:
        cipher = std::make_unique<Rijndael2>();
        break;
    case Cipher::Twofish:
        cipher = std::make_unique<TwoFish>();
        break;
    case Cipher::Blowfish:
        cipher = std::make_unique<BlowFish>();
        break;
    }
    cipher->SetKeyLength(keyBits);
    cipher->SetModeCbc();
    cipher->SetPassPhrase(passPhrase);
    return cipher;
}

Cipher ByteRangeCipher(int id)
{
    if (id == 1)
        return Cipher::Rijndael;
    if (id == 2)
        return Cipher::Twofish;
    return Cipher::Blowfish;
}

// Every id the buffer forms refuse runs as Rijndael in the file forms, whatever the file's size (D264).
Cipher FileCipher(int id)
{
    if (id == 2)
        return Cipher::Twofish;
    if (id == 3)
        return Cipher::Blowfish;
    return Cipher::Rijndael;
}

// Turns a file id's cipher into an id the buffer forms accept: file id 0 runs as Rijndael and
// becomes 1, while 0 itself would be refused.
int BufferIdOf(Cipher kind)
{
    switch (kind) {
    case Cipher::Rijndael:
        return 1;
    case Cipher::Twofish:
        return 2;
    case Cipher::Blowfish:
        return 3;
    }
    return 1;
}

bool IsBufferId(int id) { return id >= 1 && id <= 3; }

Cipher BufferCipher(int id) { return id == 1 ? Cipher::Rijndael : (id == 2 ? Cipher::Twofish : Cipher::Blowfish); }

// CBC mixes each block with the ciphertext block before it, so the next chunk needs this one's
// last 16 bytes. An output of 800000 bytes leaves bytes 799984 to 799999 in holder; with under 16
// bytes holder keeps its old block.
void KeepLastBlock(const DataBuffer& output, DataBuffer& holder)
{
    if (output.GetSize() < 16)
        return;
    holder.Empty();
    holder.Append(output.GetData() + output.GetSize() - 16, 16);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// Fills the buffer with up to `capacity` bytes; false on a read error.
bool ReadChunk(std::FILE* file, DataBuffer& chunk, unsigned capacity)
{
    chunk.Empty();
    if (!chunk.EnsureCapacity(capacity))
        return false;
    std::size_t got = std::fread(chunk.GetData(), 1, capacity, file);
    chunk.SetSize(unsigned(got));
    return !std::ferror(file);
}

// error comes in by value because the log calls could change errno before it is used.
void LogFileError(LogBase& log, const char* message, const char* path, int error)
{
    log.LogError(message);
    log.LogData("path", path);
    log.LogData("error", std::strerror(error));
}

// The read loop shared by both directions. Reading one chunk ahead tells the last chunk from the
// others without trusting the size the file had when it was opened.
template <typename ProcessChunk>
bool RunFileChunks(const char* inPath, const char* outPath, ProgressMonitor* monitor, LogBase& log,
                   ProcessChunk processChunk)
{
    if (!inPath || !outPath) {
        log.LogError("No input or output path");
        return false;
    }
    FilePointer input(std::fopen(inPath, "rb"));
    if (!input) {
        LogFileError(log, "Failed to open file for reading", inPath, errno);
        return false;
    }
    // Opened without truncating first: when it is the input itself (another name or link for it),
    // truncating would destroy the data before a byte is read (D340).
    int outputDescriptor = ::open(outPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (outputDescriptor < 0) {
        LogFileError(log, "Failed to create output file", outPath, errno);
        return false;
    }
    struct stat inputInfo {}, outputInfo {};
    const bool outputKnown = ::fstat(outputDescriptor, &outputInfo) == 0;
    // Device and inode identify a file whatever path led to it. If either fstat fails, the two
    // count as different files and the run goes on.
    if (::fstat(fileno(input.get()), &inputInfo) == 0 && outputKnown
        && inputInfo.st_dev == outputInfo.st_dev && inputInfo.st_ino == outputInfo.st_ino) {
        ::close(outputDescriptor);
        log.LogError("Input and output are the same file");
        log.LogData("path", outPath);
        return false;
    }
    // Only a regular file has old contents to cut; a device or a pipe takes the bytes as they
    // come and refuses the truncation (D405).
    if ((!outputKnown || S_ISREG(outputInfo.st_mode)) && ::ftruncate(outputDescriptor, 0) != 0) {
        // Logged before the close, which may set errno itself.
        LogFileError(log, "Failed to create output file", outPath, errno);
        ::close(outputDescriptor);
        return false;
    }
    // Once fdopen succeeds, fclose also closes the descriptor; until then it must be closed by
    // hand. Mode "wb" does not truncate here, unlike in fopen, hence the ftruncate above.
    FilePointer output(::fdopen(outputDescriptor, "wb"));
    if (!output) {
        LogFileError(log, "Failed to create output file", outPath, errno);
        ::close(outputDescriptor);
        return false;
    }

    DataBuffer current, next;
    if (!ReadChunk(input.get(), current, kSymmetricFileChunk)) {
        LogFileError(log, "Failed to read file", inPath, errno);
        return false;
    }
    bool first = true;
    // An empty input never enters the loop: nothing is written, not even a padding block, and the
    // call succeeds.
    while (current.GetSize() > 0) {
        if (monitor) {
            bool abortIgnored = false;
            monitor->ConsumeProgress(current.GetSize(), &abortIgnored);
        }
        if (!ReadChunk(input.get(), next, kSymmetricFileChunk)) {
            LogFileError(log, "Failed to read file", inPath, errno);
            return false;
        }
        // A file of 1600000 bytes reads as 800000, 800000 and 0, so the second chunk is known to
        // be the last. A file of 800000 bytes is first and last at once.
        bool last = next.GetSize() == 0;
        // processChunk returns a buffer that is owned here; null means failure, while an empty
        // buffer is valid and just writes nothing.
        std::unique_ptr<DataBuffer> result(processChunk(current, first, last));
        if (!result) {
            log.LogError("Failed to encrypt or decrypt a chunk of the file");
            log.LogData("path", inPath);
            return false;
        }
        if (result->GetSize() > 0 && std::fwrite(result->GetData(), 1, result->GetSize(), output.get()) != result->GetSize()) {
            LogFileError(log, "Failed to write output file", outPath, errno);
            return false;
        }
        current.TakeOver(next);
        first = false;
    }
    // release keeps the deleter from closing twice. The result counts because fclose writes out
    // the last buffered bytes, and a full disk may show only then.
    if (std::fclose(output.release()) != 0) {
        LogFileError(log, "Failed to write output file", outPath, errno);
        return false;
    }
    return true;
}

} // namespace

bool SymmetricEncryptBytes(int id, int keyBits, const char* passPhrase, const unsigned char* data, int n,
                           DataBuffer& out)
{
    // Tested before the null checks, so a zero length with null data succeeds. No padding is made
    // either: empty stays empty.
    if (n == 0) {
        out.Empty();
        return true;
    }
    if (!passPhrase || !data || n < 0)
        return false;
    auto cipher = MakeCipher(ByteRangeCipher(id), keyBits, passPhrase);
    DataBuffer work;
    if (!work.Append(data, unsigned(n)))
        return false;
    // The outer layer comes from EncryptBuffer: readers of stored data expect both.
    work.AppendPadding(0, 16);
    std::unique_ptr<DataBuffer> result(cipher->EncryptBuffer(work));
    if (!result)
        return false;
    out.TakeOver(*result);
    return true;
}

bool SymmetricDecryptBytes(int id, int keyBits, const char* passPhrase, const unsigned char* data, int n,
                           DataBuffer& out)
{
    if (n == 0) {
        out.Empty();
        return true;
    }
    if (!passPhrase || !data || n < 0)
        return false;
    auto cipher = MakeCipher(ByteRangeCipher(id), keyBits, passPhrase);
    DataBuffer wrapped;
    wrapped.Borrow(data, unsigned(n));
    std::unique_ptr<DataBuffer> result;
    // Id 0 bypasses the cipher, but the copy still goes through RemovePadding below.
    if (id == 0) {
        result = std::make_unique<DataBuffer>();
        if (!result->Append(data, unsigned(n)))
            return false;
    } else {
        result.reset(cipher->DecryptBuffer(wrapped));
    }
    wrapped.Forget();
    if (!result)
        return false;
    // DecryptBuffer has taken off the outer layer; this takes off the one SymmetricEncryptBytes
    // appended itself.
    result->RemovePadding(0);
    out.TakeOver(*result);
    return true;
}

DataBuffer* SymmetricEncryptBufferById(DataBuffer& in, int id, int keyBits, const char* passPhrase)
{
    // Comes before the id check, so empty input gives an empty buffer even for an unknown id; the
    // decrypt form checks the id first.
    if (in.GetSize() == 0)
        return new DataBuffer;
    if (!IsBufferId(id))
        return nullptr;
    return MakeCipher(BufferCipher(id), keyBits, passPhrase)->EncryptBuffer(in);
}

DataBuffer* SymmetricDecryptBufferById(DataBuffer& in, int id, int keyBits, const char* passPhrase)
{
    if (!IsBufferId(id))
        return nullptr;
    return MakeCipher(BufferCipher(id), keyBits, passPhrase)->DecryptBuffer(in);
}

DataBuffer* EncryptFirstChunkAny(Rijndael2* rijndael, BlowFish* blowfish, TwoFish* twofish, DataBuffer& in,
                                 DataBuffer& holder)
{
    if (rijndael) {
        DataBuffer* out = rijndael->EncryptFirstChunk(in);
        if (out)
            KeepLastBlock(*out, holder);
        return out;
    }
    // Blowfish and Twofish get no holder, so anything that links their chunks has to live in the
    // cipher object: use the same object for the whole file.
    if (blowfish)
        return blowfish->EncryptFirstChunk(in);
    return twofish ? twofish->EncryptFirstChunk(in) : nullptr;
}

DataBuffer* EncryptNextChunkAny(Rijndael2* rijndael, BlowFish* blowfish, TwoFish* twofish, DataBuffer& in,
                                DataBuffer& holder)
{
    if (rijndael) {
        // holder goes in with the previous chunk's last block and is replaced only afterwards,
        // ready for the following chunk.
        DataBuffer* out = rijndael->EncryptNextChunk(in, holder);
        if (out)
            KeepLastBlock(*out, holder);
        return out;
    }
    if (blowfish)
        return blowfish->EncryptNextChunk(in);
    return twofish ? twofish->EncryptNextChunk(in) : nullptr;
}

DataBuffer* EncryptLastChunkAny(Rijndael2* rijndael, BlowFish* blowfish, TwoFish* twofish, DataBuffer& in,
                                DataBuffer& holder)
{
    if (rijndael)
        return rijndael->EncryptLastChunk(in, holder);
    if (blowfish)
        return blowfish->EncryptLastChunk(in);
    return twofish ? twofish->EncryptLastChunk(in) : nullptr;
}

// holder is not refilled from the output as in encryption: in CBC decryption the link is the last
// ciphertext block, which is in the input. Keeping holder current is therefore left to the
// cipher's own method.
DataBuffer* DecryptNextChunkAny(Rijndael2* rijndael, BlowFish* blowfish, TwoFish* twofish, DataBuffer& in,
                                unsigned char holder[16])
{
    if (rijndael)
        return rijndael->DecryptNextChunk(in, holder);
    if (blowfish)
        return blowfish->DecryptNextChunk(in);
    return twofish ? twofish->DecryptNextChunk(in) : nullptr;
}

DataBuffer* DecryptLastChunkAny(Rijndael2* rijndael, BlowFish* blowfish, TwoFish* twofish, DataBuffer& in,
                                unsigned char holder[16])
{
    if (rijndael)
        return rijndael->DecryptLastChunk(in, holder);
    if (blowfish)
        return blowfish->DecryptLastChunk(in);
    return twofish ? twofish->DecryptLastChunk(in) : nullptr;
}

namespace {

// The chunk calls need the concrete cipher type, so the object is also kept under it. Only the
// pointer that matches the kind is set. owner frees the object, and moving the struct leaves the
// pointers valid because the object stays in place.
struct FileCiphers {
    std::unique_ptr<SymmetricAlgorithm2> owner;
    Rijndael2* rijndael = nullptr;
    BlowFish* blowfish = nullptr;
    TwoFish* twofish = nullptr;
};

FileCiphers MakeFileCiphers(Cipher kind, int keyBits, const char* passPhrase)
{
    FileCiphers ciphers;
    ciphers.owner = MakeCipher(kind, keyBits, passPhrase);
    switch (kind) {
    case Cipher::Rijndael:
        // The unchecked cast holds only because MakeCipher built this type for the same kind; a
        // new kind must be added to both switches.
        ciphers.rijndael = static_cast<Rijndael2*>(ciphers.owner.get());
        break;
    case Cipher::Blowfish:
        ciphers.blowfish = static_cast<BlowFish*>(ciphers.owner.get());
        break;
    case Cipher::Twofish:
        ciphers.twofish = static_cast<TwoFish*>(ciphers.owner.get());
        break;
    }
    return ciphers;
}

} // namespace

bool SymmetricEncryptFile(int id, int keyBits, const char* passPhrase, const char* inPath, const char* outPath,
                          ProgressMonitor* monitor, LogBase& log)
{
    // Refused before any file is opened, so an existing output file is left alone.
    if (!passPhrase) {
        log.LogError("No pass phrase for file encryption");
        return false;
    }
    Cipher kind = FileCipher(id);
    FileCiphers ciphers = MakeFileCiphers(kind, keyBits, passPhrase);
    // Declared outside the callback and captured by reference, so the block saved from one chunk
    // is there for the next.
    DataBuffer holder;
    return RunFileChunks(inPath, outPath, monitor, log, [&](DataBuffer& chunk, bool first, bool last) -> DataBuffer* {
        if (first && last)
            return SymmetricEncryptBufferById(chunk, BufferIdOf(kind), keyBits, passPhrase);
        // 800000 is 50000 blocks of 16, so the chunks before the last end on a block boundary and
        // only the last needs padding: 1000000 bytes run as 800000 and 200000. kSymmetricFileChunk
        // must stay a multiple of 16.
        if (first)
            return EncryptFirstChunkAny(ciphers.rijndael, ciphers.blowfish, ciphers.twofish, chunk, holder);
        if (last)
            return EncryptLastChunkAny(ciphers.rijndael, ciphers.blowfish, ciphers.twofish, chunk, holder);
        return EncryptNextChunkAny(ciphers.rijndael, ciphers.blowfish, ciphers.twofish, chunk, holder);
    });
}

bool SymmetricDecryptFile(int id, int keyBits, const char* passPhrase, const char* inPath, const char* outPath,
                          ProgressMonitor* monitor, LogBase& log)
{
    if (!passPhrase) {
        log.LogError("No pass phrase for file decryption");
        return false;
    }
    Cipher kind = FileCipher(id);
    FileCiphers ciphers = MakeFileCiphers(kind, keyBits, passPhrase);
    unsigned char holder[16] = {};
    return RunFileChunks(inPath, outPath, monitor, log, [&](DataBuffer& chunk, bool first, bool last) -> DataBuffer* {
        if (first && last)
            return SymmetricDecryptBufferById(chunk, BufferIdOf(kind), keyBits, passPhrase);
        if (first) {
            if (ciphers.rijndael)
                return ciphers.rijndael->DecryptFirstChunk(chunk, holder);
            if (ciphers.blowfish)
                return ciphers.blowfish->DecryptFirstChunk(chunk);
            return ciphers.twofish->DecryptFirstChunk(chunk);
        }
        // Padding sits only at the end of the enciphered data, which is why the last chunk needs a
        // call of its own.
        if (last)
            return DecryptLastChunkAny(ciphers.rijndael, ciphers.blowfish, ciphers.twofish, chunk, holder);
        return DecryptNextChunkAny(ciphers.rijndael, ciphers.blowfish, ciphers.twofish, chunk, holder);
    });
}

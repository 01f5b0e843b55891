/*
 * Turns a theme's templates and a list of pictures into the numbered pages of a gallery.
 * WriteGalleryPages reads the templates once, then for each page fills the header, one thumbnail
 * block per picture and the footer, and hands the bytes to an atomic file writer. Text stays
 * UTF-16 until pageBytes converts it. Reasons for a failed write travel through the last error, so
 * GalleryLastErrorText has to run before another call can change it.
 */
#include "postprocess/GalleryPages.h"

#include "engine/LogFile.h"
#include "engine/ProgramData.h"
#include "engine/TextHelpers.h"
#include "postprocess/PostProcessOutput.h"
#include "platform/base/ErrorText.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/Unicode.h"
#include "platform/base/WholeFile.h"
#include "resources/StringTable.h"

#include <ctime>
#include <fstream>
#include <sstream>

std::u16string ReadTemplateFile(std::u16string_view path, std::u16string* failure)
{
    // A template read in part is not taken for the whole, and one that is no regular file (a named
    // pipe, which would wait for a writer for ever) is not read at all.
    std::string raw;
    const WholeFileRead read = ReadEntireRegularFile(Utf16ToUtf8(path), raw);
    if (read == WholeFileRead::NotARegularFile) {
        if (failure)
            *failure = u"cannot read " + std::u16string(path) + u": not a regular file";
        return std::u16string();
    }
    if (read == WholeFileRead::Failed) {
        const DWORD error = GetLastError();
        // A missing template leaves `failure` as it was, so the caller goes on with empty text for
        // that part.
        if (failure && !IsNoSuchNameError(error))
            *failure = u"cannot read " + std::u16string(path) + u": " + GalleryLastErrorText();
        return std::u16string();
    }
    std::string text;
    text.reserve(raw.size() + 1);
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        // A last line without "\n" ends with the data, and `next` then ends the loop.
        std::size_t next = end == std::string::npos ? raw.size() : end + 1;
        if (end == std::string::npos)
            end = raw.size();
        std::size_t lineEnd = end;
        // The check against `start` keeps an empty line from looking at the byte before it, which
        // for the first line would lie outside the string.
        if (lineEnd > start && raw[lineEnd - 1] == '\r')
            --lineEnd;
        text.append(raw, start, lineEnd - start);
        text += '\n';
        start = next;
    }
    // "a\r\nb" has become "a\nb\n\n" here, and an empty file "\n".
    text += '\n';
    return Utf8ToUtf16(text);
}

std::u16string ReplacePlaceholders(std::u16string_view text, const PlaceholderMap& values)
{
    std::u16string result(text);
    // Each key searches the text the keys before it left. A description holding "%%title%%"
    // therefore gets the title, while a title holding "%%description%%" keeps it, as "description"
    // sorts first.
    for (const auto& [key, value] : values) {
        std::u16string placeholder = u"%%" + key + u"%%";
        std::u16string replaced;
        std::size_t position = 0;
        for (;;) {
            std::size_t found = result.find(placeholder, position);
            if (found == std::u16string::npos)
                break;
            replaced.append(result, position, found - position);
            replaced += value;
            // The search goes on in the old text while the value went to `replaced`, so a value
            // that contains its own placeholder cannot loop for ever.
            position = found + placeholder.size();
        }
        replaced.append(result, position, std::u16string::npos);
        result = std::move(replaced);
    }
    return result;
}

std::u16string GalleryPageFileName(int page)
{
    return page <= 1 ? std::u16string(u"index.html") : FormatString(u"index%d.html", page);
}

// For page 2 of 3, string 133 gets "index.html", the items are a linked 1, an active 2 and a
// linked 3, and string 135 gets "index3.html". The first page has no previous link and the last no
// next link.
std::u16string BuildPager(int pageCount, int currentPage)
{
    if (pageCount == 1)
        return std::u16string();
    std::u16string pager = u"<ul>\n";
    if (currentPage >= 2)
        pager += FormatResourceString(133, GalleryPageFileName(currentPage - 1));
    for (int k = 1; k <= pageCount; ++k) {
        pager += u"<li>";
        if (k == currentPage)
            pager += FormatString(u"<div class=\"active\">%d</div>", k);
        else
            pager += FormatResourceString(134, GalleryPageFileName(k), k, k);
        pager += u"</li>\n";
    }
    if (currentPage < pageCount)
        pager += FormatResourceString(135, GalleryPageFileName(currentPage + 1));
    pager += u"</ul>\n";
    return pager;
}

std::u16string EncodeLinkName(std::u16string_view name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string utf8 = Utf16ToUtf8(name);
    std::u16string encoded;
    // The unsigned type matters: a negative char would index outside kHex below. A space becomes
    // "%20", and "é", bytes C3 A9, becomes "%C3%A9".
    for (unsigned char c : utf8) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~';
        if (plain) {
            encoded += char16_t(c);
        } else {
            encoded += u'%';
            encoded += char16_t(kHex[c >> 4]);
            encoded += char16_t(kHex[c & 15]);
        }
    }
    return encoded;
}

std::u16string EscapeHtml(std::u16string_view text)
{
    // One pass over the input, so the "&" of a reference just written is not escaped again: "<"
    // gives "&lt;". Text that already holds "&amp;" comes out as "&amp;amp;".
    std::u16string escaped;
    for (char16_t c : text) {
        switch (c) {
        case u'&': escaped += u"&amp;"; break;
        case u'<': escaped += u"&lt;"; break;
        case u'>': escaped += u"&gt;"; break;
        case u'"': escaped += u"&quot;"; break;
        case u'\'': escaped += u"&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

namespace {

std::u16string localTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buffer[128];
    // The form of "%c" follows the process's locale. A text that does not fit the buffer gives
    // length 0 and so an empty result.
    std::size_t length = std::strftime(buffer, sizeof buffer, "%c", &local);
    return Utf8ToUtf16(std::string(buffer, length));
}

// The page as it goes to disk: UTF-8, every "\n" as CR LF.
std::string pageBytes(std::u16string_view page)
{
    std::string utf8 = Utf16ToUtf8(page);
    std::string bytes;
    bytes.reserve(utf8.size() + utf8.size() / 16);
    // Going byte by byte is enough, since 0x0A is never part of a longer UTF-8 character. A CR is
    // added without looking at the byte before; ReadTemplateFile has already dropped the one
    // ending a template line.
    for (char c : utf8) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

bool writePage(const std::u16string& path, const std::string& bytes)
{
    std::unique_ptr<FileAtomicWriter> writer = FileAtomicWriter::Create(path);
    if (!writer)
        return false;
    if (!writer->Write(bytes.data(), bytes.size())) {
        // The write's error is kept across Discard, which may set its own, because
        // WriteGalleryPages reports the last error as the reason.
        DWORD error = GetLastError();
        writer->Discard();
        SetLastError(error);
        return false;
    }
    return writer->Commit();
}

}

std::u16string GalleryLastErrorText()
{
    std::u16string text = SingleLineText(SystemErrorTextW(GetLastError()));
    if (text.size() > 1024)
        text.resize(1024);
    return text;
}

int WriteGalleryPages(const GalleryPageJob& job, std::vector<GalleryFileNotWritten>* notWritten)
{
    std::u16string unread;
    std::u16string header = ReadTemplateFile(job.themeFolder + u"templ.header.html", &unread);
    // Once a read has failed, the later ones get null, so `unread` keeps the first reason.
    std::u16string thumbnail = ReadTemplateFile(job.themeFolder + u"templ.thumbnail.html", unread.empty() ? &unread : nullptr);
    std::u16string footer = ReadTemplateFile(job.themeFolder + u"templ.footer.html", unread.empty() ? &unread : nullptr);
    // A template that is there but could not be read would give pages without its part (no
    // pictures, for the thumbnail's): no page is made, and each is named with the read's reason.
    if (!unread.empty()) {
        for (int page = 1; page <= job.pageCount; ++page) {
            LogError(u"%s: Error while writing HTML file to disk: %s", job.actionName, unread);
            if (notWritten)
                notWritten->push_back({ job.destinationFolder + GalleryPageFileName(page), unread });
        }
        return 0;
    }

    PlaceholderMap headerValues;
    headerValues[u"author"] = LoadStringText(136);
    headerValues[u"description"] = job.description;
    headerValues[u"title"] = job.title;
    // Taken once before the loop, so all pages carry the same time.
    headerValues[u"created_on"] = job.createdOn.empty() ? localTimeNow() : job.createdOn;

    int written = 0;
    const std::size_t count = job.items.size();
    for (int page = 1; page <= job.pageCount; ++page) {
        std::u16string pager = BuildPager(job.pageCount, page);
        headerValues[u"pager"] = pager;
        PlaceholderMap footerValues { { u"pager", pager } };

        std::u16string text = ReplacePlaceholders(header, headerValues);
        // With 12 thumbnails per page and 30 items, page 3 starts at index 24 and stops at 29. The
        // page count is not checked against the items: those beyond the last page appear nowhere,
        // and a page past the end is written without pictures.
        std::size_t first = std::size_t(page - 1) * std::size_t(job.thumbsPerPage);
        for (std::size_t i = first; i < first + std::size_t(job.thumbsPerPage) && i < count; ++i) {
            const GalleryPageItem& item = job.items[i];
            std::u16string sourceName = GetFileNamePart(item.sourcePath);
            // Links use only the file name, so the copies must keep their names. "a b&c.jpg"
            // becomes "a%20b%26c.jpg" in the link and "a b&amp;c.jpg" as the shown name.
            PlaceholderMap itemValues {
                { u"image_link", u"images/" + EncodeLinkName(sourceName) },
                { u"image_name", EscapeHtml(sourceName) },
                { u"thumb_link", u"thumbs/" + EncodeLinkName(GetFileNamePart(item.outputPath)) },
            };
            text += u"\n";
            text += ReplacePlaceholders(thumbnail, itemValues);
        }
        text += ReplacePlaceholders(footer, footerValues);

        const std::u16string path = job.destinationFolder + GalleryPageFileName(page);
        if (writePage(path, pageBytes(text))) {
            ++written;
            continue;
        }
        // Read before LogError, which could change the last error.
        const std::u16string why = GalleryLastErrorText();
        LogError(u"%s: Error while writing HTML file to disk: %s", job.actionName, why);
        if (notWritten)
            notWritten->push_back({ path, why });
    }
    return written;
}

// The ".stack" file format: an XML document whose top element ("stack") holds one "action"
// element per action, in stack order, with the action's type key in the attribute "type" and
// one child per property holding its text. Actions come back through the action registry, so
// the format knows no action class.

#include "engine/Action.h"
#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"
#include "engine/ToTvString.h"
#include "engine/UnreadStep.h"

#include "components/foundation/ClsXml.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/TvXml.h"
#include "components/foundation/XmlParser.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/NumberParse.h"
#include "platform/base/RefCounted.h"
#include "platform/base/Unicode.h"
#include "platform/base/WholeFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

// Paths are compared in full, with links and "." / ".." resolved where the file exists.
std::string comparablePath(std::u16string_view path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::path(Utf16ToUtf8(path)), error);
    return error ? Utf16ToUtf8(path) : full.string();
}

// Why a file cannot be read, in the system's words.
std::u16string unreadableReason(const std::string& path)
{
    std::error_code error;
    // A look refused (inside a folder that cannot be searched) finds no file but is no sign of none.
    if (!std::filesystem::exists(path, error))
        return SystemErrorReasonW(error ? ErrorCodeFromErrno(error.value()) : ERROR_FILE_NOT_FOUND);
    if (std::filesystem::is_directory(path, error))
        return u"it is a folder";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return SystemErrorReasonW(ErrorCodeFromErrno(errno));
    std::fclose(file);
    return std::u16string();
}

// The bytes of a regular file, or why they could not be read: a read that fails part way (a bad
// sector, a dropped network mount) leaves no part of the file to be taken for all of it.
bool readWholeFile(const std::string& path, std::string& bytes, std::u16string& reason)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    if (ReadEntireFile(path, bytes))
        return true;
    reason = SystemErrorReasonW(::GetLastError());
    return false;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string tagName(std::string_view tag)
{
    std::size_t end = 0;
    while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '/' && tag[end] != '>')
        ++end;
    return std::string(tag.substr(0, end));
}

// UTF-16 by its byte-order mark, as the reader takes it; the byte order, or 0 for other text.
char utf16Mark(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE"))
        return 'L';
    if (bytes.starts_with("\xFE\xFF"))
        return 'B';
    return 0;
}

// Where in the file the first NUL of its text lies: the first zero unit of UTF-16, else the
// first zero byte.
std::size_t nulOffset(std::string_view bytes)
{
    if (utf16Mark(bytes)) {
        for (std::size_t at = 2; at + 1 < bytes.size(); at += 2)
            if (bytes[at] == '\0' && bytes[at + 1] == '\0')
                return at;
    }
    return bytes.find('\0');
}

// UTF-16 text read out of step (D701). A stray (or a lost) byte pairs every later byte with the
// one beside it, until a second puts the text back in step. The stack's own markup tells such a
// stretch, not what its characters look like: markup every stack holds read at the other byte
// alignment, the rest of a step whose start tag the stretch took, and a start tag, comment or
// processing instruction whose end it took and that runs on over what follows. Sound text of any
// script holds none of these.

bool endsInZeroByte(char16_t unit) { return unit != 0 && (unit & 0xFF) == 0; }

char16_t unitAt(std::string_view bytes, std::size_t at, char order)
{
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return order == 'L' ? char16_t(first | second << 8) : char16_t(first << 8 | second);
}

// Where the byte that put the text out of step lies, from the unit at `at` of the stretch: at the
// start of the run of units read one byte over (an ASCII character's unit then ends in a zero
// byte), or, little-endian, in the unit before the run that pairs it with the stretch's first
// character.
std::size_t strayByteOffset(std::string_view bytes, char order, std::size_t at)
{
    if (order == 'L' && !endsInZeroByte(unitAt(bytes, at, order)))
        return at;
    while (at >= 4 && endsInZeroByte(unitAt(bytes, at - 2, order)))
        at -= 2;
    return order == 'L' && at >= 4 && unitAt(bytes, at - 2, order) >> 8 != 0 ? at - 2 : at;
}

bool isAsciiLetter(char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'); }

// Whether the bytes at `at` are those of `markup` ('*' any ASCII letter) without the zero byte
// of its last character (little-endian) or of its first (big-endian): 't' 0 'y' 0 'p' 0 'e'.
bool holdsMarkupBytes(std::string_view bytes, std::size_t at, std::string_view markup)
{
    if (at + 2 * markup.size() - 1 > bytes.size())
        return false;
    for (std::size_t k = 0; k < markup.size(); ++k) {
        const char c = bytes[at + 2 * k];
        if (markup[k] == '*' ? !isAsciiLetter(char16_t(static_cast<unsigned char>(c))) : c != markup[k])
            return false;
        if (k + 1 < markup.size() && bytes[at + 2 * k + 1] != '\0')
            return false;
    }
    return true;
}

// The offset of the byte that began the first stretch read out of step that holds markup every
// stack has: its fixed words, or an end tag, as every property of a step has. In step their bytes
// stand at an even offset little-endian and at an odd one big-endian; at the other alignment they
// read as a run of particular ideographs ("type" as U+7400 U+7900 U+7000 U+6500) that text in any
// script practically never holds. Shorter markup (a property name of three letters, "/>") would
// meet such text. npos if there is none.
std::size_t shiftedMarkupOffset(std::string_view bytes, char order)
{
    static constexpr std::string_view kMarkup[] = { "stack", "action", "type", "builtin_", "</***" };
    for (std::size_t at = order == 'L' ? 3 : 2; at < bytes.size(); at += 2) {
        if (!std::any_of(std::begin(kMarkup), std::end(kMarkup), [&](std::string_view markup) { return holdsMarkupBytes(bytes, at, markup); }))
            continue;
        // From the first unit that holds one of its characters alone.
        return strayByteOffset(bytes, order, order == 'L' ? at + 1 : at);
    }
    return std::string_view::npos;
}

bool isAsciiSpace(char16_t unit) { return unit < 0x80 && isSpace(char(unit)); }

// Whether a unit holds the ASCII character `c`, in step or one byte over ('t' or U+74XX), a
// letter in either case and a quote for either quote.
bool holdsCharacter(char16_t unit, char16_t c)
{
    auto folded = [](char16_t u) { return u == u'\'' ? u'"' : u >= u'A' && u <= u'Z' ? char16_t(u + 0x20) : u; };
    return folded(unit) == c || folded(char16_t(unit >> 8)) == c;
}

// Whether a unit holds the ASCII character `c` in either byte: one a stray byte met, or the '=' and
// the quote of a tag paired when the zero byte between them was lost.
bool holdsInEitherByte(char16_t unit, char16_t c) { return holdsCharacter(unit, c) || holdsCharacter(char16_t(unit & 0xFF), c); }

// In text where a stack holds none (directly inside <stack> or a step), between the offsets
// `from` and `to`, the rest of a step whose start tag was lost: `type="builtin_` (blanks aside,
// its characters in step or one byte over, a unit or two changed, lost or added where a stray
// byte met it). Its '=' and its quote are there, each in a byte of its own unit or of one unit
// for both: a byte that strays pairs with them and leaves them, and a note that names a type
// ("type builtin__flip", "type=builtin__flip", `type "builtin__flip"`) holds no such pair. The
// offset where the tag was lost, or npos.
std::size_t lostStartTagOffset(std::string_view bytes, char order, std::size_t from, std::size_t to)
{
    static constexpr std::u16string_view kRest = u"type=\"builtin_";
    constexpr int kChanges = 2;
    constexpr int kNever = 1 << 20;
    to = std::min(to, bytes.size() & ~std::size_t(1));
    // The text without blanks, and where each unit of it lies.
    std::vector<char16_t> text;
    std::vector<std::size_t> offsets;
    for (std::size_t at = from; at < to; at += 2) {
        const char16_t unit = unitAt(bytes, at, order);
        if (isAsciiSpace(unit))
            continue;
        text.push_back(unit);
        offsets.push_back(at);
    }
    if (text.size() + kChanges < kRest.size())
        return std::string_view::npos;
    auto isPunctuation = [](char16_t c) { return c == u'=' || c == u'"'; };
    // What matching the rest's character `c` with `unit` costs.
    auto matchCost = [&](char16_t unit, char16_t c) {
        if (holdsCharacter(unit, c))
            return 0;
        return !isPunctuation(c) || holdsInEitherByte(unit, c) ? 1 : kNever;
    };
    // Edit distances of the rest of a tag to the text ending at each unit, the match starting
    // anywhere; the '=' and the quote are never dropped.
    std::vector<int> twoBefore(text.size() + 1, kNever);
    std::vector<int> previous(text.size() + 1, 0);
    std::vector<int> current(text.size() + 1);
    for (std::size_t i = 1; i <= kRest.size(); ++i) {
        const char16_t c = kRest[i - 1];
        const int dropped = isPunctuation(c) ? kNever : 1;
        current[0] = std::min(previous[0] + dropped, kNever);
        for (std::size_t j = 1; j <= text.size(); ++j) {
            int cost = std::min({ previous[j - 1] + matchCost(text[j - 1], c), previous[j] + dropped, current[j - 1] + 1 });
            if (c == u'"' && holdsInEitherByte(text[j - 1], u'=') && holdsInEitherByte(text[j - 1], u'"'))
                cost = std::min(cost, twoBefore[j - 1] + 1);
            current[j] = std::min(cost, kNever);
        }
        std::swap(twoBefore, previous);
        std::swap(previous, current);
    }
    const auto matched = std::find_if(previous.begin() + 1, previous.end(), [](int changes) { return changes <= kChanges; });
    if (matched == previous.end())
        return std::string_view::npos;
    // Back from where the match begins, over a blank and what is left of "<action": the unit
    // before that is where the tag was lost.
    const std::size_t end = std::size_t(matched - previous.begin());
    std::size_t at = offsets[end > kRest.size() ? end - kRest.size() : 0];
    while (at > from && isAsciiSpace(unitAt(bytes, at - 2, order)))
        at -= 2;
    while (at > from && isAsciiLetter(unitAt(bytes, at - 2, order)))
        at -= 2;
    if (at > from && !isAsciiSpace(unitAt(bytes, at - 2, order)))
        return strayByteOffset(bytes, order, at - 2);
    return at;
}

bool isNameCharacter(char c)
{
    return !isSpace(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'' && (c & 0x80 || c >= ' ');
}

// Where a start tag (from its '<', without its '>') stops being one: XML has a name, then
// attributes, each after a blank, a name, '=' and a quoted value without '<', and at most a '/'
// before the '>'. A tag whose '/' or '>' a stretch read out of step took runs on over what follows
// (the units of the stretch, the next step), and leaves that form. npos if it keeps it.
std::size_t startTagBreaksAt(std::string_view tag)
{
    auto skipBlanks = [&](std::size_t at) {
        while (at < tag.size() && isSpace(tag[at]))
            ++at;
        return at;
    };
    std::size_t at = 1;
    while (at < tag.size() && isNameCharacter(tag[at]))
        ++at;
    for (;;) {
        const std::size_t item = skipBlanks(at);
        if (item == tag.size() || (tag[item] == '/' && item + 1 == tag.size()))
            return std::string_view::npos;
        if (item == at || !isNameCharacter(tag[item]))
            return item;
        at = item;
        while (at < tag.size() && isNameCharacter(tag[at]))
            ++at;
        at = skipBlanks(at);
        if (at == tag.size() || tag[at] != '=')
            return item;
        at = skipBlanks(at + 1);
        if (at == tag.size() || (tag[at] != '"' && tag[at] != '\''))
            return item;
        const std::size_t close = tag.find(tag[at], at + 1);
        if (close == std::string_view::npos || tag.substr(at, close - at).find('<') != std::string_view::npos)
            return item;
        at = close + 1;
    }
}

// Where an end tag (from its '<', without its '>') stops being one: XML has "</", a name and at
// most blanks before the '>'. One whose '>' a stretch took reads on over what follows up to a later
// '>' (the stretch's units, the next step's start tag). npos if it keeps that form.
std::size_t endTagBreaksAt(std::string_view tag)
{
    std::size_t at = 2;
    while (at < tag.size() && isNameCharacter(tag[at]))
        ++at;
    if (at == 2)
        return at;
    while (at < tag.size() && isSpace(tag[at]))
        ++at;
    return at == tag.size() ? std::string_view::npos : at;
}

// Whether the bytes from `from` to `to` hold `end` (ASCII markup, as UTF-16 of the byte order)
// read out of step: where one or two bytes put in or taken out before it or among its bytes (a
// stray or lost byte where a stretch began, another where it ended) would read it in step. Two
// changes side by side are a unit changed in step, as a changed byte is in UTF-8, and are not
// taken: sound text beside such markup ("-- ", "->") is one of those away from it, but not all
// such text is (D701).
bool holdsEndOutOfStep(std::string_view bytes, char order, std::size_t from, std::size_t to, std::string_view end)
{
    std::string pattern;
    for (char c : end)
        pattern += order == 'L' ? std::string { c, '\0' } : std::string { '\0', c };
    std::string values { '\0' };
    for (char c : end)
        if (values.find(c) == std::string::npos)
            values += c;
    to = std::min(to, bytes.size());
    if (to < from + 2)
        return false;
    const std::size_t reach = pattern.size() + 2;
    // Two changes leave at least all but two of the pattern's bytes, in order, within a span of
    // the pattern's length and two: so at least that many of its bytes, counted as a multiset. A
    // cheap test that spares the edits below nearly all text (CJK text holds '-' in most units).
    const std::size_t span = pattern.size() + 2;
    const int needed = int(pattern.size()) - 2;
    std::array<int, 256> wanted {};
    for (char c : pattern)
        ++wanted[static_cast<unsigned char>(c)];
    std::array<int, 256> seen {};
    int shared = 0; // sum of min(seen, wanted) over the span at `scanned`
    auto add = [&](std::size_t at, int by) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (by > 0 ? seen[c]++ < wanted[c] : --seen[c] < wanted[c])
            shared += by;
    };
    std::size_t scanned = from; // spans starting before this are judged
    std::size_t lastClose = std::string_view::npos; // the last of them that passes
    for (std::size_t at = from; at < std::min(to, from + span); ++at)
        add(at, 1);
    // The first change is made into fixed buffers, the second is read through where it stands:
    // no allocation and little copying per byte.
    const std::size_t most = 3 * reach + 4;
    std::string window(most, '\0'), once(most, '\0');
    auto edit = [](const char* source, std::size_t size, std::size_t at, int value, char* into) {
        std::copy(source, source + at, into);
        if (value < 0) {
            std::copy(source + at + 1, source + size, into + at);
            return size - 1;
        }
        into[at] = char(value);
        std::copy(source + at, source + size, into + at + 1);
        return size + 1;
    };
    auto matchesAt = [&](const char* edited, std::size_t at) { return std::equal(pattern.begin(), pattern.end(), edited + at); };
    // Whether `pattern` stands at a unit's start (an even offset) in the edited window, which
    // begins at one, where it did not before the change at `changed`.
    auto inStep = [&](const char* edited, std::size_t size, std::size_t changed) {
        for (std::size_t at = 0; at + pattern.size() <= size; at += 2)
            if (at + pattern.size() > changed && matchesAt(edited, at))
                return true;
        return false;
    };
    for (std::size_t q = from; q < to; ++q) {
        // The window from the unit before the first change to a few bytes past the pattern's reach.
        const std::size_t start = std::max(from, q >= reach ? q - reach : 0) & ~std::size_t(1);
        const std::size_t stop = std::min(to, q + 2 * reach);
        for (; scanned < stop; ++scanned) {
            if (shared >= needed)
                lastClose = scanned;
            add(scanned, -1);
            if (scanned + span < to)
                add(scanned + span, 1);
        }
        if (lastClose == std::string_view::npos || lastClose < start)
            continue;
        // Two changes at most put in two of the pattern's bytes: the rest of its characters are there.
        if (bytes.substr(start, stop - start).find_first_of(end) == std::string_view::npos)
            continue;
        const std::size_t size = stop - start;
        std::copy(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(stop), window.begin());
        const std::size_t first = q - start;
        for (int k = -1; k < int(values.size()); ++k) {
            const std::size_t onceSize = edit(window.data(), size, first, k < 0 ? -1 : static_cast<unsigned char>(values[std::size_t(k)]), once.data());
            if (inStep(once.data(), onceSize, first))
                return true;
            // After a second change the pattern stands where it stood in `once` before that change
            // (not in step, or the test above took it), one byte over after it (where it stood at
            // an odd offset in `once`), or across it.
            std::size_t lastOdd = std::string_view::npos;
            for (std::size_t at = 1; at + pattern.size() <= onceSize; at += 2)
                if (matchesAt(once.data(), at))
                    lastOdd = at;
            // A second change after the first, within the pattern's reach, and not beside it: a
            // byte taken out and the next, two put in there, or one of each there, changed a unit.
            const bool inserted = k >= 0;
            for (std::size_t second = first + (inserted ? 2 : 1); second < onceSize && second <= first + reach; ++second)
                for (int j = -1; j < int(values.size()); ++j) {
                    const bool taken = j < 0;
                    if (lastOdd != std::string_view::npos && lastOdd >= second + (taken ? 1 : 0))
                        return true;
                    const std::size_t twiceSize = taken ? onceSize - 1 : onceSize + 1;
                    auto twiceAt = [&](std::size_t i) {
                        if (i < second)
                            return once[i];
                        if (taken)
                            return once[i + 1];
                        return i == second ? values[std::size_t(j)] : once[i - 1];
                    };
                    // Even offsets whose pattern holds the change (for one taken out, the seam
                    // before `second`).
                    const std::size_t low = second + (taken ? 1 : 0) > pattern.size() ? second + (taken ? 1 : 0) - pattern.size() : 0;
                    for (std::size_t at = (low + 1) & ~std::size_t(1); at <= second - (taken ? 1 : 0) && at + pattern.size() <= twiceSize; at += 2) {
                        if (at + pattern.size() <= first)
                            continue;
                        std::size_t i = 0;
                        while (i < pattern.size() && twiceAt(at + i) == pattern[i])
                            ++i;
                        if (i == pattern.size())
                            return true;
                    }
                }
        }
    }
    return false;
}

// Whether the text holds a comment's end "-->" with a unit of it lost, changed or put in ("->",
// "--", "--x", "-x>"), as in step, where no stretch began, right before markup (blanks aside):
// the end of a comment that ran on, and what followed that comment after it.
bool holdsCommentEndChangedBeforeMarkup(std::string_view text)
{
    // The part without its last character (UTF-8).
    auto withoutLast = [](std::string_view part) {
        std::size_t at = part.size();
        while (at > 0 && (part[--at] & 0xC0) == 0x80) {
        }
        return part.substr(0, at);
    };
    for (std::size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
        std::size_t end = lt;
        while (end > 0 && isSpace(text[end - 1]))
            --end;
        const std::string_view before = text.substr(0, end);
        if (before.ends_with("->") || before.ends_with("--") || withoutLast(before).ends_with("--")
            || (before.ends_with('>') && withoutLast(before.substr(0, end - 1)).ends_with('-')))
            return true;
    }
    return false;
}

// The UTF-16 units that the UTF-8 text was decoded from.
std::size_t utf16Length(std::string_view utf8)
{
    return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }))
        + std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xF8) == 0xF0; }));
}

std::string outOfStepWords(std::size_t offset)
{
    return "read out of step from offset " + std::to_string(offset)
        + ": a stray or missing byte there turns its UTF-16 text into other characters";
}

// What is wrong with the text as the reader decoded it, so that a file reads alike in every
// encoding: markup that is not well-formed as far as a stack file needs it to be (one top
// element, every element closed by an end tag of its name, nothing but white space outside the
// top element, no NUL), or UTF-16 text read out of step.
struct TextProblem {
    enum class Kind { None, NotWellFormed, OutOfStep };
    Kind kind = Kind::None;
    std::string words; // for "<file> is not well-formed XML: ..." or "<file> is ..."
};

TextProblem notWellFormed(std::string words) { return { TextProblem::Kind::NotWellFormed, std::move(words) }; }

TextProblem textProblem(const std::string& bytes)
{
    DataBuffer buffer;
    buffer.Append(bytes.data(), unsigned(bytes.size()));
    DecodeXmlBytes(buffer, nullptr);
    std::string_view text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    // The reader stops at a NUL: whatever follows it would be lost without a word.
    if (text.find('\0') != std::string_view::npos) {
        const std::size_t offset = nulOffset(bytes);
        // A NUL the declared encoding spells in other bytes has no offset of its own.
        return notWellFormed(offset == std::string_view::npos ? "a NUL character" : "a NUL byte at offset " + std::to_string(offset));
    }
    // A step or a property in a stretch read out of step becomes text, an attribute or a part of a
    // value to the reader, and is lost without a word. A stray byte after the text is dropped by
    // the reader and loses nothing.
    const char order = utf16Mark(bytes);
    if (order) {
        const std::size_t stray = shiftedMarkupOffset(bytes, order);
        if (stray != std::string_view::npos)
            return { TextProblem::Kind::OutOfStep, outOfStepWords(stray) };
    }
    std::vector<std::string> open;
    int topElements = 0;
    std::size_t at = 0;
    std::size_t unitsBefore = 0; // UTF-16 units before `counted` in the text
    std::size_t counted = 0;
    // The offset in the file of the text's character at `position`, which never goes back.
    auto byteOffset = [&](std::size_t position) {
        unitsBefore += utf16Length(text.substr(counted, position - counted));
        counted = position;
        return 2 + 2 * unitsBefore;
    };
    while (at < text.size()) {
        std::size_t lt = text.find('<', at);
        std::string_view between = text.substr(at, lt == std::string_view::npos ? std::string_view::npos : lt - at);
        const bool blank = std::all_of(between.begin(), between.end(), isSpace);
        if (open.empty() && !blank)
            return notWellFormed("text outside the top element");
        const bool stepLevel = open.size() == 1 || (open.size() == 2 && open.back() == "action");
        if (order && !blank && stepLevel && open.front() == "stack") {
            const std::size_t from = byteOffset(at);
            const std::size_t stray = lostStartTagOffset(bytes, order, from, from + 2 * utf16Length(between));
            if (stray != std::string_view::npos)
                return { TextProblem::Kind::OutOfStep, outOfStepWords(stray) };
        }
        if (lt == std::string_view::npos)
            break;
        std::string_view rest = text.substr(lt);
        auto skipTo = [&](std::string_view end, const char* what) -> std::string {
            std::size_t found = rest.find(end);
            if (found == std::string_view::npos)
                return std::string("unterminated ") + what;
            at = lt + found + end.size();
            return std::string();
        };
        auto outOfStepAt = [&](std::size_t position) -> TextProblem {
            return { TextProblem::Kind::OutOfStep, outOfStepWords(strayByteOffset(bytes, order, 2 + 2 * utf16Length(text.substr(0, position)))) };
        };
        // Inside the top element of UTF-16, markup a stretch read out of step ran on, judged by the
        // markup it ran over: a processing instruction or a CDATA section whose end it took ends
        // at a later one's, holding its start and the steps it ran over, each with the rest of its
        // start tag as a step's lost tag leaves it (either may hold "<?" or "<![CDATA[", or a step
        // set aside, but not both); a comment whose end it took ends at a later one's too, holding
        // its start, and holds its own end in its bytes out of step before that (a comment may
        // hold "<!--" and a step set aside: a block set aside that holds a comment of its own); a
        // '<!' that begins neither a comment nor CDATA lost its "--" to it (D701).
        const bool markupMayRunOn = order && !open.empty();
        auto holdsAnother = [&](std::size_t from, std::string_view start) {
            return markupMayRunOn && text.substr(from, std::max(at, from) - from).find(start) != std::string_view::npos;
        };
        // Between the characters at `from` and `to`.
        auto holdsAStep = [&](std::size_t from, std::size_t to) {
            if (!markupMayRunOn)
                return false;
            const std::size_t first = byteOffset(from);
            return lostStartTagOffset(bytes, order, first, byteOffset(std::max(from, to))) != std::string_view::npos;
        };
        // A comment that ran on to a later one's end, holding its start: whether it holds its own
        // end before that start, out of step in its bytes or a unit of it changed in step right
        // before the markup that followed it.
        auto holdsItsEnd = [&](std::size_t from) {
            if (!markupMayRunOn)
                return false;
            const std::size_t another = text.substr(from, at - from).rfind("<!--");
            if (another == std::string_view::npos)
                return false;
            if (holdsCommentEndChangedBeforeMarkup(text.substr(from, another)))
                return true;
            const std::size_t first = byteOffset(from);
            return holdsEndOutOfStep(bytes, order, first, byteOffset(from + another), "-->");
        };
        std::string problem;
        if (rest.starts_with("<?")) {
            problem = skipTo("?>", "processing instruction");
            // "<?>" ends where it begins.
            if (problem.empty() && holdsAnother(lt + 2, "<?") && holdsAStep(lt + 2, at - 2))
                return outOfStepAt(lt);
        } else if (rest.starts_with("<!--")) {
            problem = skipTo("-->", "comment");
            if (problem.empty() && holdsItsEnd(lt + 4))
                return outOfStepAt(lt);
        } else if (rest.starts_with("<![CDATA[")) {
            if (open.empty())
                return notWellFormed("text outside the top element");
            problem = skipTo("]]>", "CDATA section");
            if (problem.empty() && holdsAnother(lt + 9, "<![CDATA[") && holdsAStep(lt + 9, at - 3))
                return outOfStepAt(lt);
        } else if (rest.starts_with("<!")) {
            if (markupMayRunOn)
                return outOfStepAt(std::min(text.find_first_not_of('-', lt + 2), text.size() - 1));
            problem = skipTo(">", "declaration");
        } else if (rest.starts_with("</")) {
            problem = skipTo(">", "end tag");
            const std::size_t runsOn = problem.empty() && markupMayRunOn ? endTagBreaksAt(rest.substr(0, at - lt - 1)) : std::string_view::npos;
            if (runsOn != std::string_view::npos)
                return outOfStepAt(lt + runsOn);
            std::string name = tagName(rest.substr(2));
            if (problem.empty() && (open.empty() || open.back() != name))
                return notWellFormed(open.empty() ? "end tag </" + name + "> without a start tag"
                                                  : "end tag </" + name + "> where </" + open.back() + "> belongs");
            if (problem.empty())
                open.pop_back();
        } else {
            // A '>' inside a quoted attribute value does not end the tag.
            char quote = 0;
            std::size_t end = 1;
            for (; end < rest.size(); ++end) {
                if (quote) {
                    if (rest[end] == quote)
                        quote = 0;
                } else if (rest[end] == '"' || rest[end] == '\'') {
                    quote = rest[end];
                } else if (rest[end] == '>') {
                    break;
                }
            }
            if (end >= rest.size())
                return notWellFormed("unterminated start tag");
            const std::size_t runsOn = order ? startTagBreaksAt(rest.substr(0, end)) : std::string_view::npos;
            if (runsOn != std::string_view::npos)
                return outOfStepAt(lt + runsOn);
            std::string name = tagName(rest.substr(1));
            if (name.empty())
                return notWellFormed("a '<' that starts no tag");
            if (open.empty() && ++topElements > 1)
                return notWellFormed("a second top element <" + name + ">");
            if (rest[end - 1] != '/')
                open.push_back(name);
            at = lt + end + 1;
        }
        if (!problem.empty())
            return notWellFormed(problem);
    }
    if (!open.empty())
        return notWellFormed("missing end tag of <" + open.back() + ">");
    if (topElements == 0)
        return notWellFormed("no element");
    return {};
}

bool isWholeNumber(std::u16string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

bool isNumber(std::u16string_view text)
{
    if (text.empty() || text.size() > 64)
        return false;
    std::u16string copy(text);
    const WCHAR* end = nullptr;
    double value = WideToDouble(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(value) && copy[0] != u' ';
}

// Without `unreadSteps`, only the secrets actions declare: an unread step's is presumed from the
// mode of its file (D535).
bool holdsSecret(const std::vector<CAction*>& actions, bool unreadSteps = true)
{
    return std::any_of(actions.begin(), actions.end(), [unreadSteps](const CAction* action) {
        return action->HoldsSecret() && (unreadSteps || !CUnreadStep::Is(action));
    });
}

// Whether the text a save would write reads back as the stack it was written from: well-formed
// as a load checks it, with each element of `document` there under its tag and type. A step that
// could not be read is written back as the reader took it, and the reader takes names and
// markup from damaged text that a writer cannot write back (an element named `x"`).
bool readsBackAsWritten(TvXml& document)
{
    TvString written;
    if (!document.GetXml(written))
        return false;
    const std::string text = written.GetUtf8();
    if (textProblem(text).kind != TextProblem::Kind::None)
        return false;
    TvXml readBack;
    readBack.SetUtf8Flag(true);
    if (!readBack.Handle()->LoadXml(text.c_str()) || readBack.GetNumChildren() != document.GetNumChildren())
        return false;
    for (int i = 0; i < document.GetNumChildren(); ++i) {
        std::unique_ptr<TvXml> meant(document.GetChild(i));
        std::unique_ptr<TvXml> read(readBack.GetChild(i));
        if (!meant || !read)
            return false;
        const char* meantTag = meant->Handle()->GetTagText();
        const char* readTag = read->Handle()->GetTagText();
        TvString meantType;
        TvString readType;
        const bool typed = meant->GetAttrValue("type", meantType);
        if (std::string_view(meantTag ? meantTag : "") != std::string_view(readTag ? readTag : "")
            || typed != read->GetAttrValue("type", readType)
            || (typed && std::string_view(meantType.GetUtf8()) != std::string_view(readType.GetUtf8())))
            return false;
    }
    return true;
}

} // namespace

TvXml* CAction::SaveToXml()
{
    if (!m_pXml) {
        m_pXml = new TvXml();
        m_pXml->SetUtf8Flag(true);
    }
    m_pXml->SetTag("action");
    m_pXml->UpdateAttribute("type", ToTvString(GetTypeKey(), true).GetString());
    if (!IsDirty() && m_pXml->GetNumChildren() > 0)
        return m_pXml;

    m_pXml->RemoveAllChildren();
    std::vector<std::u16string> names;
    std::vector<std::u16string> values;
    EnumerateProperties(names, values);
    for (std::size_t i = 0; i < names.size(); ++i)
        delete m_pXml->NewChild(ToTvString(names[i], true).GetString(), ToTvString(values[i], true).GetString());
    SetDirty(false);
    return m_pXml;
}

bool CAction::LoadFromXml(TvXml* element)
{
    if (!element)
        return true;
    std::vector<std::u16string> names;
    std::vector<std::u16string> values;
    EnumerateProperties(names, values);
    for (const std::u16string& name : names) {
        TvString content;
        if (element->GetChildContent(Utf16ToUtf8(name).c_str(), content))
            StorePropertyQuietly(name, FromTvString(content));
    }
    return true;
}

int CActionStack::SaveToFile(std::u16string_view path)
{
    std::string key = comparablePath(path);
    m_fileProblem.clear();
    m_saveFailure = StackSaveFailure::Place;
    if (std::find(m_unreadableFiles.begin(), m_unreadableFiles.end(), key) != m_unreadableFiles.end()) {
        LogError(u"Stack: Refusing to save over %s: the file could not be read as a stack", path);
        m_fileProblem = u"the file there could not be read as a stack, and is kept";
        return RESULT_FILE_SAVE_FAILED;
    }

    TvXml document;
    document.SetUtf8Flag(true);
    document.SetTag("stack");
    // Each action's own element moves into this document; the action keeps using it afterwards.
    for (CAction* action : m_actions)
        document.AddChildTree(action->SaveToXml());
    // A save never turns a stack into one that reads otherwise: the file is kept as it is, and
    // the step that would not come back is named, for the user to remove (D741).
    if (!readsBackAsWritten(document)) {
        m_fileProblem = u"the stack as it would be written does not read back as it is";
        for (std::size_t i = 0; i < m_actions.size(); ++i) {
            if (!CUnreadStep::Is(m_actions[i]))
                continue;
            TvXml alone;
            alone.SetUtf8Flag(true);
            alone.SetTag("stack");
            alone.AddChildTree(m_actions[i]->SaveToXml());
            // As in the whole document, the element stays the step's own afterwards.
            if (!readsBackAsWritten(alone)) {
                m_fileProblem = u"step " + Utf8ToUtf16(std::to_string(i + 1)) + u" (" + m_actions[i]->GetName()
                    + u"), which was kept as the file had it, would not read back as it was read; remove it to save the stack";
                break;
            }
        }
        LogError(u"Stack: Failed to save the stack file %s: %s", path, m_fileProblem);
        m_saveFailure = StackSaveFailure::Steps;
        return RESULT_FILE_SAVE_FAILED;
    }
    ::SetLastError(0);
    // Nobody but the owner reads the passwords the stack holds (D331, D461).
    const bool secret = holdsSecret(m_actions);
    if (!document.SaveXml(Utf16ToUtf8(path).c_str(), secret)) {
        const DWORD error = ::GetLastError();
        std::error_code ignored;
        if (std::filesystem::is_directory(Utf16ToUtf8(path), ignored))
            m_fileProblem = u"it is a folder";
        else if (secret && error == ERROR_NOT_SUPPORTED)
            m_fileProblem = u"the file system there cannot keep a file from other users, and the stack holds "
                + std::u16string(holdsSecret(m_actions, /*unreadSteps=*/false)
                        ? u"a password"
                        : u"a step this version cannot read, from a file only its owner could read");
        else
            m_fileProblem = error != 0 ? SystemErrorReasonW(error) : std::u16string(u"the file could not be written");
        LogError(u"Stack: Failed to save the stack file %s: %s", path, m_fileProblem);
        return RESULT_FILE_SAVE_FAILED;
    }
    m_saveFailure = StackSaveFailure::None;
    return RESULT_SUCCESS;
}

template <typename... Args>
void CActionStack::noteLoadProblem(bool passedOver, std::u16string_view format, const Args&... args)
{
    ++m_loadProblems;
    std::u16string line = FormatLogText(format, args...);
    if (passedOver) {
        LogMessageText(line);
    } else {
        ++m_loadErrors;
        LogErrorText(line);
    }
    // The window lists them under the file's name: each without the "Stack: <path>" it begins
    // with, and a line whose subject it was still has one.
    const std::u16string prefix = u"Stack: " + EscapeLogValue(m_loadingPath);
    if (line.starts_with(prefix)) {
        line.erase(0, prefix.size());
        if (line.starts_with(u": "))
            line.erase(0, 2);
        else if (line.starts_with(u" "))
            line.insert(0, u"the file");
    }
    m_loadProblemTexts.push_back(std::move(line));
}

int CActionStack::LoadFromFile(std::u16string_view path)
{
    std::string file = Utf16ToUtf8(path);
    TvXml document;
    document.SetUtf8Flag(true);
    // Every text run trimmed: a value on its own indented line of a hand-formatted file reads
    // as the value, and a value never gains the writer's indentation over a save and a load.
    m_fileProblem.clear();
    const bool parsed = document.Handle()->LoadXmlFile(file.c_str(), /*trim=*/true);
    std::string bytes;
    std::u16string unread;
    const bool readable = readWholeFile(file, bytes, unread);
    if (!parsed || !readable) {
        std::error_code error;
        if (std::filesystem::exists(file, error))
            m_unreadableFiles.push_back(comparablePath(path));
        if (readable) {
            const TextProblem problem = textProblem(bytes);
            if (problem.kind == TextProblem::Kind::OutOfStep) {
                m_fileProblem = u"it is " + Utf8ToUtf16(problem.words);
            } else {
                m_fileProblem = u"it is not a stack file (XML)";
                if (!problem.words.empty())
                    m_fileProblem += u": " + Utf8ToUtf16(problem.words);
            }
        } else {
            m_fileProblem = unread.empty() ? unreadableReason(file) : unread;
        }
        return readable ? RESULT_XML_PARSE_ERROR : RESULT_INVALID_FILE;
    }
    m_loadProblems = 0;
    m_loadErrors = 0;
    m_loadProblemTexts.clear();
    m_loadingPath = path;
    // The reader takes what it can out of a damaged file; the user still hears that it is one.
    const TextProblem problem = textProblem(bytes);
    if (problem.kind == TextProblem::Kind::NotWellFormed)
        noteLoadProblem(false, u"Stack: %s is not well-formed XML: %s", path, problem.words);
    if (problem.kind == TextProblem::Kind::OutOfStep)
        noteLoadProblem(false, u"Stack: %s is %s", path, problem.words);
    const char* rootTag = document.Handle()->GetTagText();
    if (problem.kind == TextProblem::Kind::None && rootTag && std::string_view(rootTag) != "stack")
        noteLoadProblem(false, u"Stack: %s: the top element is <%s>, not <stack>", path, rootTag);

    int count = document.GetNumChildren();
    bool afterPostProcess = false;
    struct stat info {};
    const bool privateFile = ::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) == 0;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TvXml> element(document.GetChild(i));
        if (!element)
            continue;
        TvString type;
        element->GetAttrValue("type", type);
        std::u16string typeKey = FromTvString(type);
        RefPtr<CAction> action = RefPtr<CAction>::Adopt(CreateActionByType(typeKey));
        if (!action) {
            // Kept as it was read, so that a save does not drop what the user never removed (D502).
            const char* tag = element->Handle()->GetTagText();
            const std::u16string tagText = Utf8ToUtf16(tag ? tag : "");
            if (typeKey.empty() && tagText != u"action")
                noteLoadProblem(true, u"Stack: %s: element %d <%s> is not an action; it is kept as it stands and not run",
                    path, i + 1, tagText);
            else
                noteLoadProblem(true, u"Stack: %s: action %d: no action has the type \"%s\"; it is kept as it stands and not run",
                    path, i + 1, typeKey);
            RefPtr<CAction> unread = RefPtr<CAction>::Adopt(
                new CUnreadStep(element.release(), typeKey, tagText, afterPostProcess, privateFile));
            InsertAction(unread.get(), -1);
            continue;
        }
        afterPostProcess = afterPostProcess || action->IsPostProcess();
        checkProperties(*action, *element, path, i + 1);
        action->LoadFromXml(element.get());
        InsertAction(action.get(), -1);
    }
    return RESULT_SUCCESS;
}

int CActionStack::GetReadableActionCount() const
{
    return int(std::count_if(m_actions.begin(), m_actions.end(), [](const CAction* action) { return !CUnreadStep::Is(action); }));
}

// Each child of an action element names one of the action's properties and holds a value the
// property takes. A value that is not taken is dropped, so the action runs with its default.
void CActionStack::checkProperties(CAction& action, TvXml& element, std::u16string_view path, int number)
{
    std::vector<std::u16string> names;
    std::vector<std::u16string> defaults;
    action.EnumerateProperties(names, defaults);
    ClsXml* handle = element.Handle();
    const int children = handle->GetNumChildren();
    for (int j = 0; j < children; ++j) {
        std::unique_ptr<ClsXml> child(handle->GetChild(j));
        if (!child)
            continue;
        std::u16string name = Utf8ToUtf16(child->GetTagText() ? child->GetTagText() : "");
        auto known = std::find(names.begin(), names.end(), name);
        if (known == names.end()) {
            noteLoadProblem(true, u"Stack: %s: action %d (%s) has no property \"%s\"; it is ignored", path, number,
                action.GetTypeKey(), name);
            continue;
        }
        const std::u16string& defaultValue = defaults[std::size_t(known - names.begin())];
        std::u16string value = Utf8ToUtf16(child->GetContentText() ? child->GetContentText() : "");
        std::u16string expected;
        if (AcceptsPropertyValue(action, name, defaultValue, value, expected))
            continue;
        noteLoadProblem(false, u"Stack: %s: action %d (%s): property %s: \"%s\" is not %s; the default \"%s\" is kept", path,
            number, action.GetTypeKey(), name, value, expected, defaultValue);
        // Taken out so that LoadFromXml leaves the default in place.
        child->SetTag("");
    }
}

bool AcceptsPropertyValue(const CAction& action, std::u16string_view name, std::u16string_view defaultValue,
    std::u16string_view value, std::u16string& expected)
{
    std::vector<std::u16string> choices = action.GetAcceptedValues(name);
    if (!choices.empty()) {
        if (std::find(choices.begin(), choices.end(), value) != choices.end())
            return true;
        expected = u"one of";
        for (std::size_t k = 0; k < choices.size(); ++k)
            expected += (k == 0 ? u" " : u", ") + choices[k];
        return false;
    }
    if (isWholeNumber(defaultValue)) {
        expected = u"a whole number";
        return isWholeNumber(value);
    }
    if (isNumber(defaultValue)) {
        expected = u"a number";
        return isNumber(value);
    }
    return true;
}

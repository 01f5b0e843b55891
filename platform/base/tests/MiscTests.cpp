/*
 * Covers the smaller services of the base layer: the runtime's random sequence, error texts,
 * GUIDs, program and user names, reference counting and a fresh VARIANT. Several keep state
 * between calls, such as the seed, the last error with the errno behind it, the GUID byte source
 * and the program path. The tests therefore set that state before they check, and those that
 * replace the byte source or the path put the real one back.
 */
#include "platform/base/Com.h"
#include "platform/base/ErrorText.h"
#include "platform/base/Guid.h"
#include "platform/base/LastError.h"
#include "platform/base/ProcessInfo.h"
#include "platform/base/Random.h"
#include "platform/base/RefCounted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

TEST(Random, MatchesTheRuntimeSequence)
{
    RuntimeSrand(1);
    // The desktop runtime's first values for seed 1.
    EXPECT_EQ(RuntimeRand(), 41);
    EXPECT_EQ(RuntimeRand(), 18467);
    EXPECT_EQ(RuntimeRand(), 6334);
    RuntimeSrand(1);
    EXPECT_EQ(RuntimeRand(), 41);
    for (int i = 0; i < 10000; ++i) {
        int r = RuntimeRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RUNTIME_RAND_MAX);
    }
}

TEST(Random, StateIsPerThreadAndStartsAtOne)
{
    // Seeding and drawing here must not move the other thread's sequence, which still begins with
    // 41, the first value for seed 1.
    RuntimeSrand(12345);
    RuntimeRand();
    int first = -1;
    std::thread([&] { first = RuntimeRand(); }).join();
    EXPECT_EQ(first, 41);
}

TEST(ErrorText, EnglishTextsForLayerCodes)
{
    // The system's reasons in this system's words.
    SetLastError(ERROR_SUCCESS);
    const std::pair<DWORD, const char*> texts[] = {
        { ERROR_FILE_NOT_FOUND, "No such file or directory.\r\n" },
        { ERROR_ACCESS_DENIED, "Permission denied.\r\n" },
        { ERROR_DISK_FULL, "No space left on device.\r\n" },
        { ERROR_WRITE_PROTECT, "Read-only file system.\r\n" },
        { ERROR_FILE_EXISTS, "File exists.\r\n" },
        { ERROR_DIRECTORY, "Not a directory.\r\n" },
        { ERROR_GEN_FAILURE, "Input/output error.\r\n" },
        { ERROR_NO_MORE_FILES, "There are no more files.\r\n" },
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(SystemErrorText(code), text) << code;
    EXPECT_EQ(SystemErrorTextW(ERROR_ALREADY_EXISTS), u"File exists.\r\n");
    // The errno behind the last error says it more exactly.
    SetLastErrorFromErrno(ENOTDIR);
    // The code alone would read "No such file or directory."; the remembered ENOTDIR gives the
    // closer reason.
    EXPECT_EQ(SystemErrorLine(ERROR_PATH_NOT_FOUND), "Not a directory.");
    SetLastErrorFromErrno(EISDIR);
    EXPECT_EQ(SystemErrorLine(ERROR_ACCESS_DENIED), "Is a directory.");
    // The last error is still the one from EISDIR, but the code asked for is a different one, so
    // it gets its own text.
    EXPECT_EQ(SystemErrorLine(ERROR_FILE_NOT_FOUND), "No such file or directory.");
    // A reason that words follow has no full stop of its own.
    EXPECT_EQ(SystemErrorReasonW(ERROR_FILE_NOT_FOUND), u"No such file or directory");
    // Clears the remembered errno, so that the text below comes from the code alone.
    SetLastError(ERROR_SUCCESS);
    char* block = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument carries the address of a pointer,
    // hence the cast. The call stores a new block there, which the caller releases with LocalFree.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, ERROR_PATH_NOT_FOUND, 0x400, reinterpret_cast<char*>(&block), 0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, n), "No such file or directory.\r\n");
    LocalFree(block);
    char small[8];
    // The text has 20 characters with its line end and cannot fit in 8, so the call returns 0
    // instead of a cut text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, sizeof small, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SystemErrorText(424242), "");
}

TEST(ErrorText, FallsBackToStrerrorForUnmappedErrno)
{
    // EDOM has no code of its own and becomes ERROR_INVALID_FUNCTION, so the wording has to come
    // from the errno.
    SetLastErrorFromErrno(EDOM);
    ASSERT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    std::string text = SystemErrorText(GetLastError());
    EXPECT_NE(text.find("domain"), std::string::npos) << text;
    // Setting the same code directly drops the errno, and the code's own text comes back.
    SetLastError(ERROR_INVALID_FUNCTION);
    EXPECT_EQ(SystemErrorText(ERROR_INVALID_FUNCTION), "Incorrect function.\r\n");
}

TEST(Guid, TextFormAndUniqueness)
{
    std::set<std::u16string> seen;
    for (int i = 0; i < 200; ++i) {
        std::u16string text = NewGuidString();
        // 32 hex digits, 4 hyphens and 2 braces make 38.
        ASSERT_EQ(text.size(), 38u);
        EXPECT_EQ(text[0], u'{');
        EXPECT_EQ(text[37], u'}');
        for (size_t pos : { 9u, 14u, 19u, 24u })
            EXPECT_EQ(text[pos], u'-');
        for (char16_t c : text)
            EXPECT_FALSE(c >= u'a' && c <= u'z');
        EXPECT_EQ(text[15], u'4'); // version 4
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);

    GUID g;
    g.Data1 = 0x8A1B2C3D;
    g.Data2 = 0x00EF;
    g.Data3 = 0x4A01;
    BYTE tail[8] = { 0x9F, 0x02, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45 };
    std::copy(tail, tail + 8, g.Data4);
    EXPECT_EQ(GuidToString(g), u"{8A1B2C3D-00EF-4A01-9F02-ABCDEF012345}");
    WCHAR buffer[39];
    // The size and the result both count the terminator: 38 characters need 39, and one less gives
    // 0.
    EXPECT_EQ(StringFromGUID2(g, buffer, 39), 39);
    EXPECT_EQ(StringFromGUID2(g, buffer, 38), 0);
    GUID parsed;
    ASSERT_TRUE(GuidFromString(u"{8a1b2c3d-00ef-4a01-9f02-abcdef012345}", parsed));
    EXPECT_TRUE(parsed == g);
    // The same digits without braces are refused, while lower case was accepted above.
    EXPECT_FALSE(GuidFromString(u"8A1B2C3D-00EF-4A01-9F02-ABCDEF012345", parsed));
}

TEST(Guid, GeneratorFailureGivesTheEmptyId)
{
    SetGuidRandomSourceForTesting([](BYTE*, size_t) { return false; });
    GUID guid;
    EXPECT_EQ(CoCreateGuid(&guid), E_FAIL);
    EXPECT_EQ(NewGuidString(), u"");
    // A source that works is used as it is, with the version and variant bits set.
    SetGuidRandomSourceForTesting([](BYTE* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            bytes[i] = BYTE(i);
        return true;
    });
    // Bytes 00 to 0F appear in order, except that byte 6 turns from 06 to 46 for the version and
    // byte 8 from 08 to 88 for the variant.
    EXPECT_EQ(NewGuidString(), u"{00010203-0405-4607-8809-0A0B0C0D0E0F}");
    // Null brings the real generator back; without this, later GUIDs in the process would all be
    // the same.
    SetGuidRandomSourceForTesting(nullptr);
    EXPECT_EQ(NewGuidString().size(), 38u);
}

TEST(ProcessInfo, ProgramFolderAndUser)
{
    std::string folder = GetProgramFolderPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    std::string file = GetProgramFilePath();
    // A search from the end limited to position 0 can match only there, so this tests that the
    // file path begins with the folder.
    EXPECT_EQ(file.rfind(folder, 0), 0u);
    EXPECT_NE(file.find("platform_base_tests"), std::string::npos);
    SetProgramFilePathForTesting("/opt/vornalt/bin/vornalt");
    EXPECT_EQ(GetProgramFolderPathW(), u"/opt/vornalt/bin/");
    // An empty path ends the override, and the real folder is reported again.
    SetProgramFilePathForTesting("");
    EXPECT_EQ(GetProgramFolderPath(), folder);

    EXPECT_FALSE(GetCurrentUserName().empty());
    DWORD size = 0;
    // With no buffer the call fails but stores the size needed, terminator included, which the
    // second call then uses.
    EXPECT_FALSE(GetUserNameA(nullptr, &size));
    EXPECT_EQ(size, GetCurrentUserName().size() + 1);
    std::vector<char> name(size);
    EXPECT_TRUE(GetUserNameA(name.data(), &size));
    EXPECT_EQ(std::string(name.data()), GetCurrentUserName());
    EXPECT_NE(GetCurrentThreadId(), 0u);
}

namespace {
// Atomic because the destructor runs on whichever thread gives up the last reference.
std::atomic<int> g_deleted { 0 };
struct Counted : RefCounted {
    ~Counted() override { ++g_deleted; }
};
}

TEST(RefCounted, DeletesAtZeroAcrossThreads)
{
    g_deleted = 0;
    auto* object = new Counted;
    EXPECT_EQ(object->ReferenceCount(), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The reference is taken before the thread starts, so the object cannot reach zero while a
        // thread is still to use it. The thread gives it back at its end.
        object->AddRef();
        threads.emplace_back([object] {
            for (int i = 0; i < 10000; ++i) {
                object->AddRef();
                object->Release();
            }
            object->Release();
        });
    }
    for (auto& t : threads)
        t.join();
    // All eight threads have returned what they took, so only the reference from creation is left.
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(g_deleted, 1);

    {
        // Adopt takes over the count of 1 that a new object starts with, and the copy below adds
        // the second. Both end with the block, which deletes the object.
        RefPtr<Counted> owner = RefPtr<Counted>::Adopt(new Counted);
        RefPtr<Counted> second = owner;
        EXPECT_EQ(owner->ReferenceCount(), 2);
    }
    EXPECT_EQ(g_deleted, 2);
}

TEST(Variant, AFreshValueReadsAsNothingWhicheverMemberIsRead)
{
    // Made over memory full of other bytes, as a value on a used stack is.
    alignas(VARIANT) unsigned char memory[sizeof(VARIANT)];
    std::memset(memory, 0xA5, sizeof memory);
    // Written without parentheses on purpose: VARIANT() could zero the memory first and hide a
    // member that the type itself leaves unset.
    const VARIANT* value = new (memory) VARIANT;
    EXPECT_EQ(value->vt, VT_EMPTY);
    EXPECT_EQ(value->lVal, 0);
    EXPECT_EQ(value->bstrVal, nullptr);
    EXPECT_EQ(value->pvarVal, nullptr);
    EXPECT_EQ(value->date, 0.0);
}

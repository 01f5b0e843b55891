/*
 * Paths are built here from one TempFolder member, which lives as long as the fixture object gtest
 * creates for each test. Write, MakeFolder and MakeLink take names relative to that folder, while
 * Exists, Read and CountEntriesIn use their argument as it stands and so need a full path, such as
 * At returns.
 */
#pragma once
// Fixture of the file tests: a fresh scratch folder per test, the log rendered as text, and every
// test hook (file faults, search hook, tick source, ANSI code page) put back afterwards.

#include "components/foundation/FindFile.h"
#include "components/foundation/Logger.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/XString.h"
#include "platform/base/Clock.h"
#include "platform/base/CodePage.h"
#include "platform/base/FileFaultInjection.h"
#include "platform/base/Unicode.h"
#include "ReadableLog.h"
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FileScratchTest : public ::testing::Test {
protected:
    // The hooks are set through static and free functions, so their state outlives the fixture
    // object. gtest runs this after a failed assertion too, which keeps one test's faults out of
    // the next.
    void TearDown() override
    {
        ClearFileFaultsForTesting();
        FindFile::SetBeforeSearchHookForTesting({});
        SetTickSourceForTesting({});
        SetAnsiCodePageForTesting(CP_UTF8);
    }

    std::string At(const std::string& relative = {}) const
    {
        return relative.empty() ? m_folder.Path() : m_folder.PathOf(relative);
    }
    std::string Write(const std::string& relative, const std::string& bytes) const
    {
        return m_folder.WriteFile(relative, bytes);
    }
    void MakeFolder(const std::string& relative) const
    {
        // A single mkdir makes one level, so parents must exist already. A failed ASSERT returns
        // from this helper, not from the calling test.
        ASSERT_EQ(::mkdir(At(relative).c_str(), 0777), 0) << relative;
    }
    void MakeLink(const std::string& target, const std::string& relative) const
    {
        // The target is stored unresolved, so it may be missing or relative to the link's own
        // folder.
        ASSERT_EQ(::symlink(target.c_str(), At(relative).c_str()), 0) << relative;
    }
    static bool Exists(const std::string& path)
    {
        struct stat info {};
        // lstat does not follow links, so a dangling link still counts as existing.
        return ::lstat(path.c_str(), &info) == 0;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, just like an empty file.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string LogText(Logger& log)
    {
        torvane::StringBuffer text;
        log.RenderText(text);
        return ReadableLog(std::string(text.GetText(), size_t(text.GetLength())));
    }
    static bool Contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
    static size_t CountEntriesIn(const std::string& folder)
    {
        size_t count = 0;
        // Counts direct children, without descending, and throws if the folder cannot be opened.
        for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder))
            ++count;
        return count;
    }
    static void SetUtf8(XString& out, const std::string& text) { out.SetFromUtf8(text.c_str()); }

    TempFolder m_folder;
};

#!/usr/bin/env python3
"""The temp folder check on a small tree: the lines it must name and those it must let pass."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_home  # noqa: E402

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check_temp_folders")

# Each kind of file, with the lines of test code the check must name. /TMP stands for the machine's
# temp folder, which the test writes in its place: this table is test code that the check reads too.
NAMED = {
    ".cpp": [
        # made under /TMP by name
        'std::string folder = mkdtemp(strdup("/TMP/vornalt-x-XXXXXX"));',
        'const fs::path file = fs::path("/TMP") / "a.png";',
        # /TMP taken for a folder: returned, assigned, a default, a conditional's branch
        'return "/TMP";',
        'return u"/TMP/";',
        'return tmp ? tmp : "/TMP";',
        'return mkdtemp(tmpl.data()) ? tmpl : "/TMP";',
        'return std::string("/TMP");',
        'return new std::string("/TMP");',
        'p = "/TMP";',
        'std::string folder = "/TMP";',
        'void Start(const std::string& folder = "/TMP");',
        'const char* base = run && *run ? run : temp && *temp ? temp : "/TMP";',
        'const std::string folder = made ? std::string(made) : "/TMP";',
        'const std::string folder = failed ? "/TMP" : made;',
        'return std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/TMP";',
        'return folder.value_or("/TMP");',
        'if (folder != "/TMP") return "/TMP";',
        # made into a string or path
        'std::string folder("/TMP");',
        'std::string folder{"/TMP"};',
        'folder.assign("/TMP");',
        'const std::string folder = made ? std::string(made) : std::string("/TMP");',
        'return {"/TMP"};',
        'auto folder = std::string("/TMP");',
        'const auto folder = std::filesystem::path{"/TMP"};',
        'folder = fs::path(u8"/TMP/");',
        # opened, made, changed or removed under /TMP by name
        'std::ofstream("/TMP/exim.conf") << config;',
        'fs::remove_all("/TMP/vornalt-mail");',
        'chmod("/TMP", 0777);',
        'fs::create_directories(u8"/TMP/vornalt/x");',
        'std::ofstream out("/TMP/exim.conf");',
        '*folder = "/TMP";',
    ],
    ".py": [
        'folder = tempfile.mkdtemp(dir="/TMP")',
        'return x if ok else "/TMP"',
        'folder = "/TMP" if failed else made',
        'folder = os.environ.get("VORNALT_FOLDER") or "/TMP"',
        'folder = os.environ.get("TMPDIR", "/TMP")',
        'folder = os.getenv("SCRATCH", "/TMP/")',
        'def start(folder="/TMP"):',
        "return '/TMP'",
        # made into a path and kept or returned
        'base = Path("/TMP")',
        'base = pathlib.Path("/TMP/")',
        'return Path("/TMP")',
        'with open("/TMP/server.key", "w") as f:',
        'os.makedirs("/TMP/vornalt-peer")',
        'shutil.rmtree("/TMP/x")',
        # a path built onto /TMP
        'shown = pathlib.Path("/TMP") / "a.png"',
        'folder = os.path.join("/TMP", "vornalt-peer")',
        'key = os.path.join("/TMP/vornalt", name)',
    ],
    ".sh": [
        'folder=$(mktemp -d -p /TMP)',
        'cd "${SCRATCH:-/TMP}"',
        'out="${TMPDIR:-/TMP}/out.txt"',
        'export TMPDIR=/TMP',
        'TMPDIR=/TMP/ ./run-tests',
        'local folder=/TMP; make',
        'if true; then TMPDIR=/TMP make; fi',
        'env A=1 TMPDIR=/TMP ./run-tests',
        'cat > /TMP/exim.conf <<EOF',
        'echo ok 2>/TMP/err.txt',
        'touch /TMP/ready',
        'mkdir -m 700 /TMP/x',
        'touch -d 2020-01-01 /TMP/x',
        'touch -d "2020-01-01 00:00" -c /TMP/x',
        'chmod 777 /TMP',
        'chmod -R a+w "/TMP/vornalt-x"',
        'chown nobody /TMP/x && echo done',
        'rm -rf /TMP/vornalt-x; echo gone',
    ],
}

# The lines it must let pass: /TMP compared, passed, shown, or a path below it taken as a value,
# and each line of the tree's test code with a "/TMP" literal today.
PASSED = {
    ".cpp": [
        'return wide ? "/TMP" : "tmp";',
        'const char* shown = wide ? "tmp" : "/TMP";',
        'if (folder == "/TMP") return "/TMP";',
        'EXPECT_TRUE(folder == "/TMP");',
        'const std::string label = made ? made : "/TMP";',
        'const char* base = run && *run ? run : temp && *temp ? temp : P_tmpdir;',
        'ASSERT_TRUE(CookieMgr::GetCookieFilePath("/TMP/jar", "example.com", path));',
        'EXPECT_EQ(path, "/TMP/jar/example_com.xml");',
        'ASSERT_TRUE(CookieMgr::GetCookieFilePath("/TMP/jar/", "example.com", path));',
        'delete action.NewChild("destfolder", "/TMP/R&amp;D caf\\xC3\\xA9");',
        'EXPECT_STREQ(folderText.GetUtf8(), "/TMP/R&amp;D caf\\xC3\\xA9");',
        'EXPECT_EQ(m_registry.SetStringValue(created, "Folder", "/TMP/cache"), 0);',
        'EXPECT_EQ(Bytes(m_registry.QueryValue(key, "Folder", nullptr)), std::string("/TMP/cache\\0", 11)) << path;',
        '+ std::string(host) + "/TMP/e.png\\r\\n";',
        'EXPECT_EQ(drops[0].paths, (std::vector<std::u16string> { u"/TMP/holiday photos/a\u00e9.jpg", u"/TMP/b.png",'
        ' u"/TMP/e.png" }));',
        'const LONG_PTR result = Code(ShellExecuteW(nullptr, u"open", u"/TMP", nullptr, nullptr, SW_SHOWNORMAL));',
        'EXPECT_GT(Code(ShellExecuteAndTellW(window, kAnswer, u"/TMP/stacks.md")), 32);',
        'DropFromOutside(onPane, { u"/TMP/one.png" });',
        'HDROP drop = platform::shell::MakeDropFiles({ u"/TMP/abcdef" }, POINT { 1, 2 });',
        'EXPECT_EQ(std::u16string(small), u"/TMP");',
        'inline constexpr char kReadOnlyTmpFolder[] = "/TMP/read-only";',
        'std::string Tmp() const { return m_folder + "/TMP"; }',
        'if (mount(standIn, "/TMP", nullptr, MS_BIND, nullptr) != 0)',
        'const std::string said = "unknown file: Failure\\nC++ exception with description \\"cannot make /TMP/read-only/"',
        '{ std::nullopt, "/TMP/" },',
        '{ std::string(), "/TMP/" },',
        'zip->SetPropertyString(u"zippath", u"/TMP/out.zip");',
        'v.destinationFolder = u"/TMP/out";',
        'EXPECT_EQ(text(*save, u"destfolder"), u"/TMP/out");',
        '{ "beyond the basic plane", u"/TMP/\\U0001F600", u"/TMP/\\U0001F600" },',
        'EXPECT_EQ(value, u"/TMP/out");',
        'request.AddPhotoFile(u"/TMP/x.jpg");',
        'tool.text = u"Read <a href=\\"https://example.org/a b?x=1;touch /TMP/no&y=$(id)\\">the manual</a> first.";',
        '// the folder = "/TMP" when nothing else is given',
        ' * falls back to folder = "/TMP" no more',
        'EXPECT_EQ(std::string(made), std::string("/TMP/x"));',
        'EXPECT_EQ(std::filesystem::path("/TMP"), parent);',
        'dialog.open("/TMP/photos");',
        'const bool same = std::filesystem::path("/TMP") == parent;',
        'const std::string file = std::string("/TMP/") + name;',
    ],
    ".py": [
        'label = name or "/TMP"',
        'shown = "tmp" if wide else "/TMP"',
        'if folder == "/TMP": return "/TMP"',
        'folder = tempfile.mkdtemp(prefix="vornalt-")',
        '# What the test runs as another user (the demo as nobody) reaches its folders inside, as under /TMP.',
        'names.remove("/TMP/a.jpg")',
        'shown = ", ".join(["/TMP", name])',
        'folder = os.path.join(made, "tmp")',
        'same = Path("/TMP") == parent',
    ],
    ".sh": [
        'folder=$(mktemp -d)',
        'test "$folder" = /TMP/x && exit 1',
        '# a script once wrote > /TMP/x',
        'cp /TMP/x.png expected.png',
        'rm -f "$TMPDIR/x"',
        'chmod 600 "$folder/tmp/key"',
        'rm -rf /TMPfoo',
        'chmod 700 "$folder" # not /TMP',
        '[ "$TMPDIR" = /TMP ] && exit 1',
        'run --folder=/TMP',
        'grep -q TMPDIR=/TMP "$log"',
        'echo will use TMPDIR=/TMP',
        'mkdir -m 700 "$TMPDIR/x" /TMPfoo',
    ],
}


def with_tmp(text):
    return text.replace("/TMP", "/tmp")


def main():
    real_home.keep_to_the_run()
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "lib", "tests"))
        for suffix in NAMED:
            with open(os.path.join(root, "lib", "tests", "lines" + suffix), "w", encoding="utf-8") as f:
                f.write(with_tmp("\n".join(NAMED[suffix] + PASSED[suffix])) + "\n")
        # Code that is not a test's may have its own reasons.
        with open(os.path.join(root, "lib", "Folder.cpp"), "w", encoding="utf-8") as f:
            f.write(with_tmp('return "/TMP";\n'))
        run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    named = sorted(line.split(": ", 1)[1] for line in run.stdout.splitlines() if line.startswith("lib/"))
    expected = sorted(with_tmp(line) for lines in NAMED.values() for line in lines)
    if run.returncode != 1 or named != expected:
        print("exit", run.returncode)
        print("named and must not be:\n  " + "\n  ".join(sorted(set(named) - set(expected))))
        print("not named and must be:\n  " + "\n  ".join(sorted(set(expected) - set(named))))
        print(run.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

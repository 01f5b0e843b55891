// Journeys of the built program on a private X server, without and under a window manager
// (openbox), where something cannot be done as asked: a stack whose place cannot be written, a
// stack given at start that does not open, a delivery the server refuses, properties that could
// never work. Each must say so on screen and lose nothing; the screenshots are kept in the test
// output folder (the ones looked at are in screenshots/).

#include "components/net/tests/NetTestSupport.h"
#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::kBoxTitle;
using x11desktop::ReadText;
using x11desktop::WindowManagerName;

// A loopback port nobody listens on: a server that has stopped.
int StoppedServerPort()
{
    return testmain::RefusedLoopbackPort();
}

// The suite's FTP and SMTP peers (postprocess/tests/delivery_peers.py) on loopback ports they
// pick, for the life of a test.
class DeliveryPeers {
public:
    explicit DeliveryPeers(const fs::path& folder) : m_folder(folder)
    {
        // The peers serve until their standard input closes: it is a pipe held here.
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
            return;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            testmain::TieToTest(parent);
            ::dup2(out[1], 1);
            ::dup2(in[0], 0);
            for (int fd : { out[0], out[1], in[0], in[1] })
                ::close(fd);
            const std::string script = std::string(VORNALT_SOURCE_DIR) + "/postprocess/tests/delivery_peers.py";
            ::execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(in[0]);
        m_input = in[1];
        std::FILE* lines = ::fdopen(out[0], "r");
        char line[128];
        while (lines && (!m_smtpPort || !m_ftpPort) && std::fgets(line, sizeof line, lines)) {
            if (std::string(line).rfind("port ", 0) == 0)
                m_smtpPort = std::atoi(line + 5);
            else if (std::string(line).rfind("ftp ", 0) == 0)
                m_ftpPort = std::atoi(line + 4);
        }
        if (lines)
            std::fclose(lines);
    }
    ~DeliveryPeers()
    {
        if (m_input >= 0)
            ::close(m_input);
        testmain::EndTied(m_pid);
    }
    int FtpPort() const { return m_ftpPort; }
    fs::path FtpHome() const { return m_folder / "ftp"; }
    int SmtpPort() const { return m_smtpPort; }
    // Message n (from 1) as the SMTP peer kept it.
    fs::path Message(int n) const { return m_folder / "mail" / ("msg-" + std::to_string(n) + ".eml"); }

private:
    fs::path m_folder;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_smtpPort = 0;
    int m_ftpPort = 0;
};

class SaveAndDelivery : public x11desktop::Journey {
public:
    SaveAndDelivery() : Journey("vornalt-delivery") { }

protected:
    // The program's log, beside the program.
    std::string ProgramLog() const { return ReadText(m_root / "program" / "vornalt.log"); }
    // Its lines without their times.
    std::vector<std::string> ProgramLogLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ProgramLog());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line.substr(line.find(']') + 1));
        }
        return lines;
    }

    fs::path WriteStack(const fs::path& stack, const std::string& actions)
    {
        fs::create_directories(stack.parent_path());
        std::ofstream(stack) << "<stack>" << actions << "</stack>\n";
        return stack;
    }
    std::string ResizeAndSave()
    {
        fs::create_directories(m_root / "out");
        return "<action type=\"builtin__resizeimage\"><width>40</width><aspectedge>width</aspectedge></action>"
               "<action type=\"builtin__savefile\"><destfolder>"
            + (m_root / "out").string()
            + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action>";
    }
    // Opens the picture in the main window's file dialog and runs the stack over it; the run's
    // progress dialog.
    Window RunOn(Window main, const fs::path& photo)
    {
        const Window open = m_desktop.OpenTargetFileDialog(main);
        EXPECT_NE(open, 0u) << "no file dialog";
        EXPECT_TRUE(open && m_desktop.Type(open, photo.string()) && m_desktop.Key(open, XK_Return)
            && m_desktop.WaitGone("Open") && m_desktop.WaitIdle());
        Activate(main);
        EXPECT_TRUE(m_desktop.MenuItem(main, XK_s, XK_r));
        const Window runner = m_desktop.WaitFor("Stack Runner");
        EXPECT_NE(runner, 0u) << "no progress dialog";
        return runner;
    }
    fs::path WritePhoto()
    {
        fs::create_directories(m_root / "photos");
        ImageBitmap picture;
        EXPECT_EQ(CreateBitmap(&picture, 64, 48, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT),
            IMAGING_SUCCESS);
        FillBitmap(&picture, RGB(40, 120, 200));
        const fs::path photo = m_root / "photos" / "harbour.jpg";
        EXPECT_EQ(SaveImageFile(photo.string(), &picture, IMAGE_FORMAT_JPEG, 24, 20), IMAGING_SUCCESS);
        return photo;
    }
};

} // namespace

// The folder of the open stack is gone: Ctrl+S says so and offers the file dialog; the stack
// saved there becomes the open one, with the change in it.
TEST_P(SaveAndDelivery, AStackThatCannotBeSavedInPlaceIsSavedElsewhere)
{
    const fs::path stack = WriteStack(m_root / "trips" / "holiday.stack", ResizeAndSave());
    const Window main = Start({ stack.string() }, "Vornalt - holiday.stack");
    ASSERT_NE(main, 0u) << "no main window";
    fs::remove_all(m_root / "trips");
    // Stack > Remove All Actions: a change to keep.
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_a));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
    const Window box = Box("save_in_place_failed");
    ASSERT_NE(box, 0u) << "the failed save said nothing";
    ASSERT_TRUE(m_desktop.Key(box, XK_y));
    const Window saveAs = m_desktop.WaitFor("Save As");
    ASSERT_NE(saveAs, 0u) << "Yes did not offer another place";
    ASSERT_TRUE(m_desktop.WaitIdle());
    const fs::path elsewhere = m_root / "elsewhere.stack";
    ASSERT_TRUE(m_desktop.Key(saveAs, XK_a, XK_Control_L));
    ASSERT_TRUE(m_desktop.Type(saveAs, elsewhere.string()));
    ASSERT_TRUE(m_desktop.Key(saveAs, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Save As"));
    const Window saved = m_desktop.WaitFor("Vornalt - elsewhere.stack");
    ASSERT_NE(saved, 0u) << "the stack saved elsewhere is not the open one";
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(saved, "saved_elsewhere");
    const std::string text = ReadText(elsewhere);
    EXPECT_NE(text.find("<stack"), std::string::npos) << text;
    EXPECT_EQ(text.find("builtin__resizeimage"), std::string::npos) << "the change was lost: " << text;
    // Nothing is left unsaved: the window closes without a question.
    CloseProgram(saved);
}

// A stack given at start that is missing, or no stack at all: the window says which file and
// why, then opens empty.
TEST_P(SaveAndDelivery, ABadStackGivenAtStartIsNamedInTheWindow)
{
    const fs::path notes = m_root / "notes.stack";
    std::ofstream(notes) << "just some words\n";
    struct Case {
        const char* name;
        fs::path stack;
    };
    for (const Case& c : { Case { "missing", m_root / "gone.stack" }, Case { "not_xml", notes } }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_desktop.StartVornalt({ c.stack.string() }));
        const Window box = Box(std::string("bad_stack_at_start_") + c.name);
        ASSERT_NE(box, 0u) << "the stack that did not open was not reported";
        ASSERT_TRUE(m_desktop.Key(box, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
        const Window main = m_desktop.WaitFor("Vornalt - Unsaved Stack");
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(m_desktop.WaitIdle());
        Activate(main);
        ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
        EXPECT_EQ(m_desktop.WaitForExit(), 0) << "a stack that is only missing is no unknown parameter";
    }
    EXPECT_EQ(ProgramLog().find("nknown parameter"), std::string::npos) << ProgramLog();
}

// FTP uploads the server refuses, or that find no server: the progress dialog's last row and
// closing status say why in the server's or the system's words, without the component's
// banner; the saved log has the same.
TEST_P(SaveAndDelivery, AFailedDeliveryShowsTheServersReplyInTheWindow)
{
    DeliveryPeers peers(m_root / "peers");
    ASSERT_GT(peers.FtpPort(), 0) << "the FTP peer did not start (python3-pyftpdlib)";
    fs::create_directories(peers.FtpHome() / "drop");
    const fs::path photo = WritePhoto();
    struct Case {
        const char* name;
        int port;
        const char* password;
        const char* folder;
        std::string reason; // in the failed row
    };
    const int stopped = StoppedServerPort();
    const Case cases[] = {
        { "missing_folder", peers.FtpPort(), "secret", "/missing", "550 " },
        { "wrong_password", peers.FtpPort(), "guessed", "/drop", "530 " },
        // In this system's words; the program's log keeps the component's.
        { "stopped_server", stopped, "secret", "/drop",
            "connection refused (connecting to 127.0.0.1, port " + std::to_string(stopped) + ")" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stack = WriteStack(m_root / (std::string(c.name) + ".stack"),
            ResizeAndSave() + "<action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>" + std::to_string(c.port)
                + "</ftpport><username>uploader</username><kPropPassword>" + c.password
                + "</kPropPassword><destinationdir>" + c.folder + "</destinationdir><passiveftp>1</passiveftp></action>");
        const Window main = Start({ stack.string() }, "Vornalt - " + stack.filename().string());
        ASSERT_NE(main, 0u);
        Window runner = 0;
        ASSERT_NO_FATAL_FAILURE(runner = RunOn(main, photo));
    ASSERT_NE(runner, 0u);
        ASSERT_NE(runner, 0u);
        m_desktop.Step("waiting for the run to end");
        ASSERT_TRUE(m_desktop.WaitUntil([&] { return ProgramLog().find("MESSAGE: Error Post Processing") != std::string::npos; }))
            << ProgramLog();
        ASSERT_TRUE(m_desktop.WaitIdle());
        Shot(runner, std::string("delivery_failed_") + c.name);
        const fs::path log = m_root / (std::string(c.name) + "-run.txt");
        ASSERT_TRUE(m_desktop.Key(runner, XK_s, XK_Alt_L));
        const Window saveAs = m_desktop.WaitFor("Save As");
        ASSERT_NE(saveAs, 0u) << "no save dialog for the log";
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Type(saveAs, log.string()));
        ASSERT_TRUE(m_desktop.Key(saveAs, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone("Save As"));
        ASSERT_TRUE(m_desktop.WaitUntil([&] { return fs::exists(log); })) << "no log written";
        const std::string text = ReadText(log);
        const size_t last = text.find("Error Performing Super Actions");
        ASSERT_NE(last, std::string::npos) << text;
        const std::string row = text.substr(last, text.find("\r\n", last) - last);
        // The server's reply or the system's error comes first, where the row is read.
        EXPECT_EQ(row.find(std::string("FTP failed: ") + c.reason), row.find("FTP failed: ")) << row;
        EXPECT_NE(row.find(c.reason), std::string::npos) << row;
        for (const char* banner : { "DllDate", "Visual C++", "Component", "TorvaneLog", "WSAE", "actively refused" })
            EXPECT_EQ(row.find(banner), std::string::npos) << banner << " in " << row;
        for (const char* banner : { "DllDate", "Visual C++", "Component", "TorvaneLog" })
            EXPECT_EQ(text.find(banner), std::string::npos) << banner << " in " << text;
        if (c.port == stopped) {
            // The log's socket error reads in the row's words, not another system's.
            EXPECT_NE(ProgramLog().find("SocketError: connection refused"), std::string::npos) << ProgramLog();
            EXPECT_EQ(ProgramLog().find("WSAE"), std::string::npos) << ProgramLog();
        }
        // As a person's key would: once the program has taken in the closing of Save As.
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone("Stack Runner")) << "the progress dialog stayed";
        ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
        fs::remove(m_root / "program" / "vornalt.log");
    }
}

// A stack of a newer version, with a step this one has not between two it has: named when the
// window opens it, passed over by Run with a line in the log, and the run is judged by the rest.
// The log tells each step once it has run, the archive collecting the picture included.
TEST_P(SaveAndDelivery, AStepThisVersionCannotReadIsPassedOverByTheRun)
{
    const fs::path zip = m_root / "trip.zip";
    const fs::path stack = WriteStack(m_root / "trip.stack",
        "<action type=\"builtin__resizeimage\"><width>40</width><aspectedge>width</aspectedge></action>"
        "<action type=\"builtin__sparkle\"><amount>3</amount></action>"
            + ResizeAndSave().substr(ResizeAndSave().find("<action type=\"builtin__savefile\">"))
            + "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>");
    const fs::path photo = WritePhoto();
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
    const Window box = Box("newer_step_at_open");
    ASSERT_NE(box, 0u) << "the step it cannot read was not named";
    ASSERT_TRUE(m_desktop.Key(box, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
    const Window main = m_desktop.WaitFor("Vornalt - trip.stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    Activate(main);
    Window runner = 0;
    ASSERT_NO_FATAL_FAILURE(runner = RunOn(main, photo));
    ASSERT_NE(runner, 0u);
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return ProgramLog().find("Post Processing\r\n", ProgramLog().find("Start Post")) != std::string::npos; }))
        << ProgramLog();
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(runner, "newer_step_run");
    const std::string passedOver = "MESSAGE: Stack: " + stack.string()
        + ": action 2: no action has the type \"builtin__sparkle\"; it is kept as it stands and not run";
    const std::vector<std::string> expected { passedOver,
        "MESSAGE: Unreadable step \"builtin__sparkle\": it could not be read from the stack file and is not run",
        "MESSAGE: Start: harbour.jpg", "MESSAGE: Performing In-Process Action: Resize",
        "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Performing In-Process Action: Zip",
        "MESSAGE: Finish: harbour.jpg", "MESSAGE: Start Post Processing",
        "MESSAGE: Zip: Zipping all in-process action output files", "MESSAGE: Performing Post-Process Action Zip",
        "MESSAGE: Finished Post Processing" };
    const std::vector<std::string> lines = ProgramLogLines();
    const auto from = std::find(lines.begin(), lines.end(), passedOver);
    EXPECT_EQ(std::vector<std::string>(from, lines.end()), expected) << ProgramLog();
    EXPECT_EQ(ProgramLog().find("ERROR: "), std::string::npos) << ProgramLog();
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_TRUE(fs::exists(m_root / "out" / "harbour.jpg"));
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Stack Runner"));
    ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
    EXPECT_NE(ReadText(stack).find("builtin__sparkle"), std::string::npos) << "the step was lost";
}

// Cancel while the FTP action sends one file (Zip All's archive) to a server that reads slowly:
// the upload's row reads as stopped, as when it sends many files, never as a transfer that failed,
// names the archive the stop may have cut on the server, and no row says the upload failed.
TEST_P(SaveAndDelivery, ACancelDuringTheUploadOfOneFileReadsAsAStop)
{
    // The server reads uploads no faster than 256 KB a second.
    fs::create_directories(m_root / "server" / "up");
    PeerProcess server;
    ASSERT_TRUE(server.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/app/tests/ftp_peer.py",
        (m_root / "server").string(), std::to_string(256 * 1024) }))
        << "the FTP peer did not start (python3-pyftpdlib)";
    // Noise, so that the archive stays as large as the picture (about 9 MB): more than the 4 MB
    // the socket buffers take, so that the upload is still under way when the Cancel comes.
    fs::create_directories(m_root / "photos");
    const fs::path photo = m_root / "photos" / "static.png";
    ASSERT_TRUE(x11desktop::WriteNoisePicture(photo, 99));
    fs::create_directories(m_root / "out");
    const fs::path zip = m_root / "all.zip";
    const fs::path stack = WriteStack(m_root / "slow.stack",
        "<action type=\"builtin__savefile\"><destfolder>" + (m_root / "out").string()
            + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>5</destfiletype></action>"
              "<action type=\"builtin_zipall\"><zippath>"
            + zip.string()
            + "</zippath></action><action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>"
            + std::to_string(server.Port())
            + "</ftpport><username>uploader</username><kPropPassword>secret</kPropPassword><destinationdir>/up"
              "</destinationdir><passiveftp>1</passiveftp></action>");
    const Window main = Start({ stack.string() }, "Vornalt - slow.stack");
    ASSERT_NE(main, 0u);
    Window runner = 0;
    ASSERT_NO_FATAL_FAILURE(runner = RunOn(main, photo));
    ASSERT_NE(runner, 0u);
    m_desktop.Step("waiting for the archive to reach the server");
    ASSERT_TRUE(m_desktop.WaitUntil([&] {
        std::error_code error;
        return fs::file_size(m_root / "server" / "up" / "all.zip", error) > 0 && !error;
    })) << ProgramLog();
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    m_desktop.Step("waiting for the run to end");
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return ProgramLog().find("The run was cancelled by the user") != std::string::npos; }))
        << ProgramLog();
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(runner, "upload_cancelled");
    const fs::path log = m_root / "cancelled-run.txt";
    ASSERT_TRUE(m_desktop.Key(runner, XK_s, XK_Alt_L));
    const Window saveAs = m_desktop.WaitFor("Save As");
    ASSERT_NE(saveAs, 0u) << "no save dialog for the log";
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Type(saveAs, log.string()));
    ASSERT_TRUE(m_desktop.Key(saveAs, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Save As"));
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return fs::exists(log); })) << "no log written";
    const std::string text = ReadText(log);
    // The upload's row: the action's name, then its result.
    const size_t row = text.find("\r\nFTP ");
    ASSERT_NE(row, std::string::npos) << text;
    const std::string upload = text.substr(row + 2, text.find("\r\n", row + 2) - row - 2);
    EXPECT_NE(upload.find("User cancelled operation"), std::string::npos) << upload;
    // What the stop left on the server is the row's to say.
    EXPECT_NE(upload.find("all.zip on the server was cut: at most "), std::string::npos) << upload;
    for (const char* failed : { "FTP error occurred", "FTP failed", "STOR" })
        EXPECT_EQ(text.find(failed), std::string::npos) << failed << " in\n" << text;
    EXPECT_NE(text.find("The run was cancelled."), std::string::npos) << text;
    EXPECT_NE(ProgramLog().find("ERROR: FTP: Upload stopped by the user; 1 of 1 files were not uploaded"), std::string::npos)
        << ProgramLog();
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Stack Runner")) << "the progress dialog stayed";
    ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
}

// A picture reached through a link whose file is gone by the time of the run is left out of the
// message, and the message still goes: the E-Mail row names the picture, and the run does not read
// as a plain success.
TEST_P(SaveAndDelivery, AMessageSentWithoutAPictureThatWasGoneSaysSoInTheWindow)
{
    DeliveryPeers peers(m_root / "peers");
    ASSERT_GT(peers.SmtpPort(), 0) << "the SMTP peer did not start (python3-aiosmtpd)";
    const fs::path picture = WritePhoto();
    const fs::path photo = m_root / "linked.jpg";
    fs::create_symlink(picture, photo);
    const fs::path stack = WriteStack(m_root / "mail.stack",
        "<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>" + std::to_string(peers.SmtpPort())
            + "</smtp_port><from_address>vornalt@example.test</from_address><recipients>ann@example.test</recipients>"
              "<email_message>The harbour.</email_message></action>");
    const Window main = Start({ stack.string() }, "Vornalt - mail.stack");
    ASSERT_NE(main, 0u);
    const Window open = m_desktop.OpenTargetFileDialog(main);
    ASSERT_NE(open, 0u) << "no file dialog";
    ASSERT_TRUE(m_desktop.Type(open, photo.string()) && m_desktop.Key(open, XK_Return) && m_desktop.WaitGone("Open")
        && m_desktop.WaitIdle());
    fs::remove(picture);
    Activate(main);
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_r));
    const Window runner = m_desktop.WaitFor("Stack Runner");
    ASSERT_NE(runner, 0u) << "no progress dialog";
    m_desktop.Step("waiting for the run to end");
    ASSERT_TRUE(m_desktop.WaitUntil([&] {
        const std::string written = ProgramLog();
        return written.find("MESSAGE: Finished Post Processing") != std::string::npos
            || written.find("MESSAGE: Error Post Processing") != std::string::npos;
    })) << ProgramLog();
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(runner, "mail_without_a_picture");
    const fs::path log = m_root / "mail-run.txt";
    ASSERT_TRUE(m_desktop.Key(runner, XK_s, XK_Alt_L));
    const Window saveAs = m_desktop.WaitFor("Save As");
    ASSERT_NE(saveAs, 0u) << "no save dialog for the log";
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Type(saveAs, log.string()));
    ASSERT_TRUE(m_desktop.Key(saveAs, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Save As"));
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return fs::exists(log); })) << "no log written";
    const std::string text = ReadText(log);
    const size_t row = text.find("\r\nE-Mail ");
    ASSERT_NE(row, std::string::npos) << text;
    const std::string mail = text.substr(row + 2, text.find("\r\n", row + 2) - row - 2);
    EXPECT_NE(mail.find("Left out: " + photo.string() + ": "), std::string::npos) << text << ProgramLog();
    EXPECT_NE(text.find("Finished Super Actions"), std::string::npos) << text;
    // The message went, with its text and without the picture.
    ASSERT_TRUE(fs::exists(peers.Message(1))) << ProgramLog();
    const std::string message = ReadText(peers.Message(1));
    EXPECT_NE(message.find("The harbour."), std::string::npos) << message;
    EXPECT_EQ(message.find("linked.jpg"), std::string::npos) << message;
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Stack Runner")) << "the progress dialog stayed";
    ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
}

// The e-mail properties with no server: OK names the field on screen and the dialog stays with
// what was typed; Cancel leaves the stack as it was.
TEST_P(SaveAndDelivery, PropertiesThatCannotWorkAreRefusedAtOk)
{
    const fs::path stack = WriteStack(m_root / "mail.stack",
        "<action type=\"builtin_email\"><from_address>ann@example.org</from_address>"
        "<recipients>bob@example.org</recipients></action>");
    const std::string before = ReadText(stack);
    const Window main = Start({ stack.string() }, "Vornalt - mail.stack");
    ASSERT_NE(main, 0u);
    // The e-mail row under "Super Actions", its properties by a double click.
    m_desktop.Click(main, 60, 385, 2);
    const Window properties = m_desktop.WaitFor("Properties: Email");
    ASSERT_NE(properties, 0u) << "no properties";
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(properties, XK_Return));
    const Window box = Box("email_without_server");
    ASSERT_NE(box, 0u) << "OK without a server said nothing";
    ASSERT_TRUE(m_desktop.Key(box, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_NE(m_desktop.Find("Properties: Email"), 0u) << "the dialog closed";
    Shot(properties, "email_without_server_kept");
    ASSERT_TRUE(m_desktop.Key(properties, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Properties: Email"));
    ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
    EXPECT_EQ(ReadText(stack), before);
}

// A double click on an action's icon in the Actions tree adds the action, as one on its name
// does: closing then asks about the change.
TEST_P(SaveAndDelivery, ADoubleClickOnAnActionsIconAddsIt)
{
    const Window main = Start({}, "Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    // File Actions opened by its box, then its Save File's icon, left of the name.
    m_desktop.Click(main, 284, 141);
    ASSERT_TRUE(m_desktop.WaitIdle());
    m_desktop.Click(main, 322, 163, 2);
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(main, "added_by_its_icon");
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    const Window box = Box("added_by_its_icon_question");
    ASSERT_NE(box, 0u) << "nothing was added";
    ASSERT_TRUE(m_desktop.Key(box, XK_n));
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(, SaveAndDelivery, ::testing::Values(false, true), WindowManagerName);

// Tests only: the program's FTP peers (the Python scripts of this folder) over a folder.
#pragma once

#include "AppTestSupport.h"
#include "components/net/tests/NetTestSupport.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// An FTP peer of this folder's scripts over `home`, with its arguments.
struct FtpPeer {
    FtpPeer(const std::string& script, const std::filesystem::path& homeFolder, const std::vector<std::string>& options = {})
        : home(homeFolder)
    {
        std::filesystem::create_directories(home);
        std::vector<std::string> argv { "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/app/tests/" + script,
            home.string() };
        argv.insert(argv.end(), options.begin(), options.end());
        process.Start(argv);
    }
    int Port() const { return process.Port(); }
    // An FTP action into the remote folder `folder` ("/name").
    std::string FtpAction(const std::string& folder) const
    {
        return "<action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>" + std::to_string(Port())
            + "</ftpport><username>uploader</username><kPropPassword>secret</kPropPassword><passiveftp>1</passiveftp>"
              "<destinationdir>"
            + folder + "</destinationdir></action>";
    }
    // Name -> bytes of every file in the remote folder, hidden ones too.
    std::map<std::string, std::string> Files(const std::string& folder) const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(home / folder.substr(1)))
            files[entry.path().filename().string()] = apptest::ScratchFolderTest::ReadFile(entry.path());
        return files;
    }

    std::filesystem::path home;
    PeerProcess process;
};

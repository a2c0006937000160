#pragma once
// The timed programs' counter: a program folder with the first site's file naming the backend
// given, the data module, and the sales window shown at the size of a counter screen.

#include <filesystem>
#include <fstream>
#include <string>

#include "counter/Main.h"
#include "platform/text/IOUtils.h"
#include "platform/ui/Forms.h"
#include "services/DM.h"

inline void openCounterScreen(const std::string& folderName, const std::string& server = "127.0.0.1:9")
{
    const auto folder = std::filesystem::temp_directory_path() / folderName;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "yunkan.ini") << "[SQLCA]\r\nPLACEID=71\r\nPort=1\r\nSERVER=" << server
                                         << "\r\nDB=movrel\r\n";
    OverrideProgramFolder(UTF8Decode(folder.string()));
    RESTDataModule = new TRESTDataModule();
    MainForm = new TMainForm();
    MainForm->SetWindowBounds(0, 0, 1280, 1024);
    MainForm->Show();
}

#pragma once
// Path and file helpers of the platform.

#include <string>

#include "platform/text/SysUtils.h"

namespace TPath {
// One separator between folder and name.
String Combine(const String& folder, const String& name);
String GetDirectoryName(const String& path);
}  // namespace TPath

bool FileExists(const String& path);
// The folder the program file lies in. Tests point it elsewhere with OverrideProgramFolder.
String ProgramFolder();
void OverrideProgramFolder(const String& folder);
// Writes bytes to a file, replacing it; raises Exception with the reason on failure.
void WriteBytesToFile(const String& path, const std::string& bytes);

/*
 * Joins and splits slash-separated paths, tests for a regular file, finds the program's folder and
 * writes whole files. ProgramFolder checks the override under folderMutex first and reads the
 * executable's link only when the override is empty. OverrideProgramFolder must therefore run
 * before the calls it should affect.
 */
#include "platform/text/IOUtils.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::mutex folderMutex;
// An empty value means no override, so setting it back to empty restores the lookup through the
// executable's link.
String folderOverride;
}  // namespace

String TPath::Combine(const String& folder, const String& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == u'/')
        return folder + name;
    return folder + u"/" + name;
}

String TPath::GetDirectoryName(const String& path)
{
    size_t slash = path.rfind(u'/');
    if (slash == String::npos)
        return String();
    // A path whose only slash is the first keeps the root: "/app" gives "/", not an empty text.
    return slash == 0 ? String(u"/") : path.substr(0, slash);
}

bool FileExists(const String& path)
{
    struct stat st;
    return ::stat(UTF8Encode(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

String ProgramFolder()
{
    {
        std::lock_guard<std::mutex> lock(folderMutex);
        if (!folderOverride.empty())
            return folderOverride;
    }
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the length n; on failure
    // the current folder "." stands in.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return u".";
    return TPath::GetDirectoryName(UTF8Decode(std::string(buf, static_cast<size_t>(n))));
}

void OverrideProgramFolder(const String& folder)
{
    std::lock_guard<std::mutex> lock(folderMutex);
    folderOverride = folder;
}

void WriteBytesToFile(const String& path, const std::string& bytes)
{
    std::ofstream out(UTF8Encode(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw Exception(u"Cannot create file \"" + path + u"\". " + UTF8Decode(std::strerror(errno)));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw Exception(u"Cannot write file \"" + path + u"\".");
}

#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support
{
struct ProcessInfo
{
    int pid = 0;
    int parent = 0;
    std::string executable; // empty where /proc does not tell (another user's process)
    std::string name;       // the command name, at most 15 characters; a zombie keeps it
    std::string state;      // R, S, D, Z (a zombie), ...
};

// Every process /proc lists now.
inline std::vector<ProcessInfo> processes()
{
    std::vector<ProcessInfo> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        std::ifstream in (entry.path() / "stat");
        std::string text;
        std::getline (in, text);
        if (text.empty())
            continue;
        // pid (comm) state ppid ...: the command may hold spaces, so read after its closing bracket.
        const auto open = text.find ('('), close = text.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream fields (text.substr (close + 1));
        ProcessInfo info;
        info.pid = std::stoi (name);
        info.name = text.substr (open + 1, close - open - 1);
        fields >> info.state >> info.parent;
        info.executable = std::filesystem::read_symlink (entry.path() / "exe", error).string();
        result.push_back (info);
    }
    return result;
}

// The processes whose parent is the given one.
inline std::vector<int> childrenOf (int parent)
{
    std::vector<int> children;
    for (const auto& p : processes())
        if (p.parent == parent)
            children.push_back (p.pid);
    return children;
}
} // namespace testing_support

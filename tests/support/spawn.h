// Starting a program under test: its environment built from this process's
// with some names replaced, and a child with stdin on /dev/null and stdout
// and stderr in files. Plain C++ and header-only, as test_files.h.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testfiles {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// This process's environment with every name of `vars` replaced; the last
// setting of a name wins and an empty value leaves the name unset.
inline std::vector<std::string> environmentWith(const EnvVars& vars) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& v : vars)
            replaced = replaced || entry.compare(0, v.first.size() + 1, v.first + "=") == 0;
        if (!replaced) env.push_back(entry);
    }
    for (std::size_t i = 0; i < vars.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < vars.size(); ++j)
            later = later || vars[j].first == vars[i].first;
        if (!later && !vars[i].second.empty()) env.push_back(vars[i].first + "=" + vars[i].second);
    }
    return env;
}

// Forks and executes args[0] in `cwd`; the child's pid, or -1.
inline pid_t spawnWithFiles(std::vector<std::string> args, std::vector<std::string> env,
                            const std::string& cwd, const std::string& outPath,
                            const std::string& errPath) {
    std::vector<char*> argv, envp;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace testfiles

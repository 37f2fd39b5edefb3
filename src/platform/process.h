#pragma once
// Child processes with their standard streams on pipes: standard input is
// written by the application, standard output and standard error arrive
// together on one pipe that is read without blocking. Programs are started
// with posix_spawn, never through a shell, so no argument can run a command.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_sink.h"

namespace quire::platform {

/// ExitCode() of a child that is still running.
inline constexpr int kStillRunning = 259;
/// ExitCode() of a child ended by Terminate().
inline constexpr int kTerminatedExitCode = 99;

/// Splits a command line without a shell: blanks and tabs separate arguments,
/// double quotes group (and are dropped), \" is a literal double quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
/// The folder of the first executable file of that name on PATH ("" when there is none).
std::string FindOnPath(const std::string& program);
/// Quotes an argument so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(std::string_view argument);

class PipeProcess {
public:
    /// A process object with no child yet.
    PipeProcess() = default;
    /// Closes the pipes; a child still running is left to finish on its own.
    ~PipeProcess();
    PipeProcess(const PipeProcess&) = delete;
    PipeProcess& operator=(const PipeProcess&) = delete;

    /// Starts a command line in folder ("" keeps the current folder); extraEnvironment
    /// holds "NAME=value" entries added to (or replacing in) the inherited environment.
    bool Start(std::string_view commandLine, std::string_view folder,
               const std::vector<std::string>& extraEnvironment = {});
    /// Starts a program with the given argument vector (argv[0] is the program).
    bool StartArgs(const std::vector<std::string>& argv, std::string_view folder,
                   const std::vector<std::string>& extraEnvironment = {});

    /// Writes all bytes to the child's standard input; false unless all were written.
    bool Write(std::string_view bytes);
    /// Writes the line followed by "\n".
    bool WriteLine(std::string_view line);
    /// Closes the child's standard input (the child then reads end of file).
    void CloseInput();
    /// Reads up to the next "\n" (not included); waits at most timeoutMs (-1: no limit).
    /// A last line without "\n" is returned at end of stream; false at end of stream or timeout.
    bool ReadLine(std::string& line, int timeoutMs = -1);
    /// True once the child closed its output and every byte of it was read.
    bool AtEndOfOutput() const { return (m_eof || m_outFd < 0) && m_buffer.empty(); }
    /// The number of output bytes that can be read now (0 on error).
    size_t Available();
    /// Reads every output byte that is waiting, without blocking.
    std::string ReadAvailable();

    /// True while the child runs.
    bool IsRunning();
    /// The child's exit status; kStillRunning while it runs, 1 when it cannot be asked.
    int ExitCode();
    /// Ends a running child (and the processes it started); its exit status becomes 99.
    void Terminate();
    /// Closes both pipes; a child still running is let go (and no longer reported on).
    void Close();

    /// Waits in 100 ms steps up to ms; true as soon as the child has exited or output waits.
    bool Wait(int ms);
    /// Copies output to the console until the child exits (true) or a Wait(ms) times out (false).
    bool Drain(int ms, ConsoleSink& console);
    /// Drains until the output file stops growing (steps of 5 s, at most 121); true when
    /// the file exists and is not empty.
    bool WaitForOutputFile(std::string_view path, ConsoleSink& console);

    /// Marks a TeX engine run.
    void SetTypesetter(bool typesetter) { m_typesetter = typesetter; }
    /// True for a TeX engine run.
    bool IsTypesetter() const { return m_typesetter; }
    /// The command line of the last start (built from the arguments for StartArgs).
    const std::string& CommandLine() const { return m_commandLine; }
    /// The working folder of the last start.
    const std::string& Folder() const { return m_folder; }
    /// The child's process id (0 before a successful start).
    pid_t Pid() const { return m_pid; }

    /// Every later start writes "starting process: '%s' in '%s'\n" here (nullptr: off).
    static void SetStartLog(ConsoleSink* console);

private:
    bool Spawn(const std::vector<std::string>& argv, std::string_view folder,
               const std::vector<std::string>& extraEnvironment);
    void Fill();
    bool Reap(bool block);

    std::string m_commandLine;
    std::string m_folder;
    pid_t m_pid = 0;
    int m_inFd = -1;
    int m_outFd = -1;
    bool m_exited = false;
    bool m_eof = false;
    int m_exitCode = 1;
    bool m_typesetter = false;
    std::string m_buffer;
};

/// The application's running processes, drained by the console's output pump.
/// Starts a program that lives on by itself (a viewer, the desktop's open action): its own
/// session, standard input and output on /dev/null, no shell. Returns its process id, or -1.
/// The caller reaps it (waitpid) when it ends.
pid_t StartDetached(const std::vector<std::string>& argv);
/// The same in a working folder ("" keeps the current one) and, unless environment is
/// nullptr, with exactly that environment ("NAME=value" entries) instead of the current one.
pid_t StartDetached(const std::vector<std::string>& argv, std::string_view folder,
                    const std::vector<std::string>* environment);

class ProcessList {
public:
    /// The message written when typesetting is cancelled.
    static constexpr std::string_view kAbortedText = "\nTypesetter process aborted\n";

    /// Adds a started process; the list owns it from now on.
    PipeProcess& Add(std::unique_ptr<PipeProcess> process);
    /// Takes a process out of the list and hands it back (nullptr when it is not listed).
    std::unique_ptr<PipeProcess> Remove(const PipeProcess* process);
    /// The processes in the order they were added.
    const std::vector<std::unique_ptr<PipeProcess>>& Processes() const { return m_processes; }
    /// True when a typesetter of the list is still running.
    bool TypesetterRunning() const;
    /// Terminates every typesetter and writes kAbortedText to the console.
    void CancelTypesetting(ConsoleSink& console);
    /// Terminates every process of the list (at shutdown).
    void TerminateAll();

private:
    std::vector<std::unique_ptr<PipeProcess>> m_processes;
};

}  // namespace quire::platform

#pragma once
// What the start and memory benchmarks share: a profile holding a list of a
// given size, written as the program writes its cache, and a program started
// as a child process until it says its main window is drawn.
#include "core/Settings.h"
#include "lists/AnimeListFile.h"
#include "platform/FileUtil.h"
#include "service/Records.h"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kestrel::bench {

// KESTREL_BENCH_PROGRAM names another build of the program (an older one, say).
inline const char *programPath()
{
    const char *other = std::getenv("KESTREL_BENCH_PROGRAM");
    return other && *other ? other : KESTREL_PROGRAM_PATH;
}
inline constexpr const char *kFloorPath = KESTREL_FLOOR_PATH;
inline constexpr const char *kShown = "kestrel: main window shown";
inline constexpr const char *kListShown = "kestrel: anime list shown";

// A data folder with the profile "big": asks nothing at start, logs in to
// nothing, and holds `entries` anime in its cache, made like the local list
// service's generated lists (POST /_admin/fill).
class ListProfile {
public:
    explicit ListProfile(int entries)
    {
        const QString profile = m_data.path() + QStringLiteral("/Users/big/");
        platform::writeFileAtomic(profile + QStringLiteral("Settings/PreInit"),
                                  "System_JoinedClub=1\r\nSystem_WizardUsed=1\r\n");
        {
            TSettings settings(profile + QStringLiteral("Settings"));
            settings.SetDefaults();
            settings.Opt_System_StartUpWindows = false;
            settings.SaveSettings(false, 0, true);
        }
        if (entries > 0)
            platform::writeFileAtomic(profile + QStringLiteral("alist4.xml"), listDocument(entries).toUtf8());
        QDir().mkpath(m_data.path() + QStringLiteral("/runtime"));
        QDir().mkpath(m_data.path() + QStringLiteral("/config"));
        // KESTREL_BENCH_KEEP=1 keeps the data folders for a profiler's run.
        if (qEnvironmentVariableIsSet("KESTREL_BENCH_KEEP")) {
            m_data.setAutoRemove(false);
            std::fprintf(stderr, "kept %d entries in %s\n", entries, qPrintable(m_data.path()));
        }
    }
    QString dataDir() const { return m_data.path(); }

    // As on a start later in the day: the continuous numbering rules are
    // kept and were fetched today, so none is fetched.
    void rulesFetchedToday()
    {
        QByteArray rules = "::rules\n";
        for (int n = 1; n <= 1000; ++n)
            rules += QStringLiteral("- %1|?|?:13-24 -> %2|?|?:1-12\n").arg(n).arg(n + 40000).toUtf8();
        platform::writeFileAtomic(m_data.path() + QStringLiteral("/anime-relations.txt"), rules);
        platform::writeFileAtomic(m_data.path() + QStringLiteral("/anime-relations.checked"),
                                  QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8());
    }

    static QString listDocument(int entries)
    {
        static const char *const words[] = {"Silver", "Harbor", "Lantern", "Orbit", "Meadow", "Cipher", "Tidal",
                                            "Ember",  "Quiet",  "Signal",  "Paper", "Comet",  "Garden", "Relay"};
        static const int statuses[] = {1, 2, 3, 4, 6};
        TAnimeListWriter w;
        for (int n = 1; n <= entries; ++n) {
            TAnime a;
            a.series_animedb_id = 900000 + n;
            a.show_title = QStringLiteral("%1 %2 %3")
                               .arg(QLatin1String(words[n % 14]), QLatin1String(words[(n / 14) % 14]))
                               .arg(n);
            a.series_synonym = {a.show_title + QStringLiteral(" Extra")};
            a.series_type = 1;
            a.series_episodes = 12;
            a.data_RealEps = 12;
            a.series_airingstatus = 2;
            a.series_start = QDate(2010 + n % 14, 4, 1 + n % 9);
            a.series_imageurl = QStringLiteral("http://127.0.0.1:1/images/anime/%1l.jpg").arg(a.series_animedb_id);
            a.series_genres = QStringLiteral("Action");
            a.my_watched_episodes = n % 13;
            a.my_score = n % 11;
            a.my_status = statuses[n % 5];
            a.my_last_updated = 1577836800;
            w.addAnime(a, true);
        }
        return w.finish();
    }

private:
    QTemporaryDir m_data;
};

// A program started with its output on a pipe.
class StartedProgram {
public:
    using Clock = std::chrono::steady_clock;

    // Kestrel on the profile of data (or the floor when data is null).
    explicit StartedProgram(const ListProfile *data)
    {
        std::vector<std::string> args;
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            env.emplace_back(*e);
        if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
            env.emplace_back("QT_QPA_PLATFORM=offscreen");
        if (data) {
            const std::string dir = data->dataDir().toStdString();
            args = {programPath(), "--data-dir", dir, "--profile", "big", "--no-autostart"};
            env.emplace_back("KESTREL_REPORT_SHOWN=1");
            env.emplace_back("XDG_RUNTIME_DIR=" + dir + "/runtime");
            env.emplace_back("XDG_CONFIG_HOME=" + dir + "/config");
        } else {
            args = {kFloorPath};
        }
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        m_start = Clock::now();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            std::vector<char *> argv, envp;
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto &e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        m_out = out[0];
    }
    ~StartedProgram()
    {
        stop();
        if (m_out >= 0)
            close(m_out);
    }

    // Seconds from the start to the line that the window is drawn (or to
    // another line); negative when it did not come within timeoutSeconds.
    double waitShown(double timeoutSeconds = 60, const char *line = kShown)
    {
        const auto deadline = m_start + std::chrono::duration<double>(timeoutSeconds);
        while (m_pid > 0 && m_seen.find(line) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return -1;
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0)
                return -1;
            m_seen.append(buf, size_t(n));
        }
        return std::chrono::duration<double>(Clock::now() - m_start).count();
    }

    // Resident and peak resident memory in bytes, from /proc.
    struct Memory {
        double rss = 0;
        double peak = 0;
    };
    Memory memory() const
    {
        Memory m;
        FILE *f = std::fopen(("/proc/" + std::to_string(m_pid) + "/status").c_str(), "r");
        if (!f)
            return m;
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long kb = 0;
            if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
                m.rss = kb * 1024.0;
            else if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                m.peak = kb * 1024.0;
        }
        std::fclose(f);
        return m;
    }

    // Asks it to end, as the desktop would, then waits; killed after ten seconds.
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    Clock::time_point m_start;
    std::string m_seen;
};

} // namespace kestrel::bench

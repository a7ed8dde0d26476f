#pragma once
// What the verbs that run long against a server share: progress on stderr, and Ctrl-C turned into
// a cancellation request delivered on the main thread.
#include "CliCommon.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QThread>

#include <csignal>
#include <memory>


// The first Ctrl-C becomes a cancellation request delivered on the main thread; the handler is
// reset by the signal itself, so a second Ctrl-C ends the process at once.
class SigintToCancel {
public:
    SigintToCancel();
    ~SigintToCancel();
    SigintToCancel(const SigintToCancel&) = delete;
    SigintToCancel& operator=(const SigintToCancel&) = delete;

    template <typename F>
    void onSignal(QObject* context, F f)
    {
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, context, [f] {
            drain();
            f();
        });
    }

    // Starts `thread` with SIGINT blocked in it, so the signal always lands on this thread and
    // never interrupts a system call of the worker's database clients.
    static void startShielded(QThread& thread);

private:
    static void drain();
    struct sigaction m_old = {};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Progress lines on stderr: one line that rewrites itself on a terminal, one line per report
// otherwise. Notes are prefixed with the verb ("zorlin-cli sync: ").
class ProgressPrinter {
public:
    explicit ProgressPrinter(const char* verb = "sync");

    void report(const QString& text, int position);
    // Ends the rewriting line so that what follows starts on a row of its own. When stdout shows
    // on the same terminal, the line goes: the last report follows there anyway.
    void finish();
    void note(const QString& text);
    const QString& last() const { return m_last; }

private:
    const char* m_verb;
    const bool m_terminal;
    bool m_lineOpen = false;
    QString m_last;
};

#pragma once
// A register in a network folder is had by one copy at a time, on any machine. The file
// system may carry no locks between machines (sshfs, NFS without locking, FUSE): there the
// engine's exclusive lock and the close lock reach only the copies of one machine. So the
// copy that opens such a register to write claims it with a file beside it, made
// create-exclusive, "<register>-claim": lines "host=", "user=", "pid=" and "since=" (UTC).
// It rewrites the file while it runs, so that the file server dates it, and removes it
// when it closes. A claim is live unless its copy is gone from this machine (taken at
// once) or it has not been rewritten for a few minutes by the file server's clock, the
// time of a file just made beside it (taken over, saying so in the event log).
#include <QByteArray>
#include <QString>
#include <memory>

class QTimer;

namespace dao::detail {

// "<database>-claim"
QString claimPath(const QString& databasePath);

class Claim {
public:
    // Claims the register for this copy; a live claim raises 3045 naming its machine, user
    // and time. Where this user may make no file beside the register there is no claim
    // (nor a journal: the copy cannot write).
    explicit Claim(const QString& registerPath);
    // Removes the file while it is still this copy's.
    ~Claim();
    // What a copy that only reads does: refused by a live claim, it claims nothing.
    static void refuseIfClaimed(const QString& registerPath);
    // Rewrites the file when it is due (a timer does, and each commit asks).
    void keepFresh();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

private:
    void rewrite();
    QString m_register;
    QByteArray m_path;
    QByteArray m_text;
    int m_fd = -1;
    qint64 m_rewritten = 0;   // steady clock, ms
    std::unique_ptr<QTimer> m_timer;
};

// The refusal 3045 of a register in a network folder that another copy has.
QString networkInUseText(const QString& registerPath);

// For tests: how long a claim may go without being rewritten before another copy takes it
// over (180 s by default; rewritten every sixth of that), and seconds to add to the file
// server's clock.
void setClaimTiming(int staleSeconds, int clockAheadSeconds = 0);
// For tests: the engine's locks on a file it has exclusively reach no other copy, as on a
// file system that carries none between machines.
void setEngineLocksPrivate(bool on);

} // namespace dao::detail

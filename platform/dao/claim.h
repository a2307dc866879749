#pragma once
// A register in a network folder is had by one copy at a time, on any machine. The file
// system may carry no locks between machines (sshfs, NFS without locking, FUSE): there the
// engine's exclusive lock and the close lock reach only the copies of one machine. So the
// copy that opens such a register to write claims it with a file beside it,
// "<register>-claim": lines "host=", "boot=" (the kernel's boot id), "ns=" (the process
// namespace), "pid=", "user=", "since=" (UTC) and "token=" (random, this opening's own).
//
// A claim appears whole or not at all: it is written under a name of the copy's own, with
// the register's access, then linked to the claim's name, and read back. The claim is a
// lease: a thread of its own rewrites it every sixth of the stale interval (so that the file
// server dates it) and reads the name back; the engine asks mayWrite before every write to
// the register or its journals (leasevfs.cpp). A claim is live unless its copy is gone from
// this machine (same boot and namespace, no such process) or it has not been rewritten for
// the interval by the file server's clock, the time of a file just made beside it.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace dao::detail {

// "<database>-claim"
QString claimPath(const QString& databasePath);

class Claim {
public:
    // Claims the register for this copy; a live claim raises 3045 naming its machine, user
    // and time. A copy that cannot make its claim (the register's access unreadable, the
    // folder, a full disk) raises why: it may not write.
    explicit Claim(const QString& registerPath);
    // Removes the file while the lease is this copy's.
    ~Claim();
    // What a copy that only reads does: refused by a live claim, it claims nothing.
    static void refuseIfClaimed(const QString& registerPath);
    // Whether this copy may write the register now: its last confirmed renewal is younger
    // than half the interval, or it renews and confirms now. A copy whose claim is gone or
    // another's may never again; why not (the text of 3045) in *why.
    bool mayWrite(QString* why);
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

private:
    bool renew(QString* why);   // under m_lock
    void renewing();
    QString m_register;
    QByteArray m_path, m_own;   // the claim's name; this copy's own names beside it
    QByteArray m_text, m_token;
    int m_fd = -1;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<qint64> m_confirmed{0};   // lease clock, ms
    std::atomic<bool> m_lost{false};
    QString m_lostText;
    std::thread m_renewer;
};

// The refusal 3045 of a register in a network folder that another copy has.
QString networkInUseText(const QString& registerPath);

// The engine's file system for a register under claim: base's (nullptr: the default), each
// write to the register or its journals, truncation and removal first asking the claim.
// Returns its name for sqlite3_open_v2.
const char* leasedFiles(const QString& registerPath, const std::shared_ptr<Claim>& claim, const char* base);
// Why the engine's last write was refused for the lease (3045's text), given once; "".
QString takeLeaseRefusal();

// For tests: how long a claim may go without being rewritten before another copy takes it
// over (180 s by default; rewritten every sixth of that), and seconds to add to the file
// server's clock.
void setClaimTiming(int staleSeconds, int clockAheadSeconds = 0);
// For tests: this process's host name, boot id and process namespace, as another machine's.
void setClaimIdentity(const QString& host, const QString& bootId, const QString& pidSpace);
// For tests: seconds the lease clock moves on, as while the machine slept.
void advanceLeaseClock(int seconds);
// For tests: the engine's locks on a file it has exclusively reach no other copy, as on a
// file system that carries none between machines.
void setEngineLocksPrivate(bool on);

} // namespace dao::detail

#pragma once
// Who may read and write a file: its owner, group and mode, and its POSIX access list
// (ACL) where it has one (named users and groups, limited by the mask). With an ACL the
// mode's group bits are the mask, not what the owning group is given.
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

namespace plat {

// The user's name and primary group by the user database.
bool userEntry(uid_t uid, std::string* name, gid_t* group);
// The groups uid is in: this user's, as it runs; another's, by the user database.
std::vector<gid_t> groupsOf(uid_t uid);

class FileAccess {
public:
    FileAccess() = default;
    // What the mode alone gives (a file without an access list).
    explicit FileAccess(const struct stat& st);
    // The open file's, or the file's at path (a link there followed, as stat does); false,
    // with errno, where it cannot be read.
    bool read(int fd);
    bool read(const char* path);

    const struct stat& st() const { return m_st; }
    // Whether it names users or groups of its own.
    bool listed() const { return !m_users.empty() || !m_groups.empty(); }
    // Whether it lets uid read (4), write (2) or both (6), as the kernel decides for a
    // user other than root with uid's groups (this user's own, another's by the user
    // database).
    bool lets(uid_t uid, int want) const;
    // Whether uid may read and write it: root, its owner, or a user it lets do both.
    bool mayReadWrite(uid_t uid) const;
    // Whether it gives no one but its owner and root more than reg gives them.
    bool within(const FileAccess& reg) const;
    // The access a file of owner and group beside this one (the register) gets: what this
    // gives each named user and group, and its owner, no more; without an access list, this
    // group's bits where the group is this one's, and everyone's bits.
    FileAccess besideFile(uid_t owner, gid_t group) const;
    // Gives the open file (its own) this access; false, with errno, where it cannot.
    bool apply(int fd) const;

    // lets(uid, 4) and lets(uid, 2) as bits.
    int bitsFor(uid_t uid) const;

private:
    bool load(const struct stat& st, void* acl);
    // Whether it has an entry of its own for uid, or for gid.
    bool names(uid_t uid) const;
    bool namesGroup(gid_t gid) const;
    // The bits a file's everyone's entry may give beside this one (the register).
    int otherBound(const FileAccess& file) const;
    // The bits every user but the owner gets, whatever entry they meet.
    int everyone() const;
    // The bits a member of gid is given at most, whatever other groups it is in.
    int groupBound(gid_t gid) const;
    int masked(int bits) const { return bits & m_mask; }

    struct stat m_st {};
    int m_owner = 0, m_group = 0, m_other = 0, m_mask = 6;   // read and write bits only
    std::vector<std::pair<uid_t, int>> m_users;
    std::vector<std::pair<gid_t, int>> m_groups;
};

// For tests: the next count reads of an access list (FileAccess::read) fail with err, as
// a failing disk or a soft network mount may make them.
void failAccessReads(int err, int count);

} // namespace plat

#pragma once
// Who may read and write a file: its owner, group and mode, and its POSIX access list
// (ACL) where it has one (named users and groups, limited by the mask). With an ACL the
// mode's group bits are the mask, not what the owning group is given; where they are
// empty the kernel does not consult the list at all.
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
    // with errno, where its status or its access list cannot be read.
    bool read(int fd);
    bool read(const char* path);

    const struct stat& st() const { return m_st; }
    // Whether it names users or groups of its own.
    bool listed() const { return !m_users.empty() || !m_groups.empty(); }
    // Whether it lets uid read (4), write (2) or both (6), as the kernel decides for a
    // user other than root with uid's groups (this user's own, another's by the user
    // database).
    bool lets(uid_t uid, int want) const;
    // The same for a user in the given groups.
    bool lets(uid_t uid, const std::vector<gid_t>& groups, int want) const;
    // Whether uid may read and write it: root, its owner, or a user it lets do both.
    bool mayReadWrite(uid_t uid) const;
    // Whether it gives no one but its owner and root more than reg gives them: the users
    // either names, and reg's owner, in the groups they are in; anyone else in any groups.
    bool within(const FileAccess& reg) const;
    // The access a file of owner and group beside this one (the register) gets: each user
    // what this gives that user, no more; the owner too. Trusted beside this one (within).
    FileAccess besideFile(uid_t owner, gid_t group) const;
    // Gives the open file (its own) this access; false, with errno, where it cannot.
    bool apply(int fd) const;

private:
    bool load(const struct stat& st, void* acl);
    // Whether the kernel consults the access list: there is one, and the mode's group
    // bits (its mask) are not empty.
    bool consulted() const { return m_listed && (m_st.st_mode & S_IRWXG) != 0; }
    // The group entries the kernel meets, each with what it gives (masked).
    std::vector<std::pair<gid_t, int>> groupEntries() const;
    // The widest of read and write, both, or either, that it lets uid have.
    int grant(uid_t uid) const;

    struct stat m_st {};
    // read and write bits only; the group's as its entry says, the mask not applied
    int m_owner = 0, m_group = 0, m_other = 0, m_mask = 6;
    bool m_listed = false;   // an access list beyond the mode
    std::vector<std::pair<uid_t, int>> m_users;
    std::vector<std::pair<gid_t, int>> m_groups;
};

// For tests: after the next `after` reads of an access list (FileAccess::read), count more
// fail with err, as a failing disk or a soft network mount may make them.
void failAccessReads(int err, int count, int after = 0);

} // namespace plat

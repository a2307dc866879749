#include "platform/core/fileaccess.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <unistd.h>

namespace plat {

bool userEntry(uid_t uid, std::string* name, gid_t* group)
{
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return false;
    *name = pw.pw_name;
    *group = pw.pw_gid;
    return true;
}

std::vector<gid_t> groupsOf(uid_t uid)
{
    if (uid == ::geteuid()) {
        std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
        groups.push_back(::getegid());
        return groups;
    }
    std::string name;
    gid_t primary;
    if (!userEntry(uid, &name, &primary))
        return {};
    int n = 64;
    std::vector<gid_t> groups(64);
    if (::getgrouplist(name.c_str(), primary, groups.data(), &n) < 0) {
        groups.resize(size_t(n));
        if (::getgrouplist(name.c_str(), primary, groups.data(), &n) < 0)
            return {primary};
    }
    groups.resize(size_t(n));
    return groups;
}

FileAccess::FileAccess(const struct stat& st)
    : m_st(st), m_owner(int(st.st_mode >> 6) & 6), m_group(int(st.st_mode >> 3) & 6), m_other(int(st.st_mode) & 6)
{
}

namespace {

int bitsOf(acl_entry_t entry)
{
    acl_permset_t perms;
    if (::acl_get_permset(entry, &perms) != 0)
        return 0;
    return (::acl_get_perm(perms, ACL_READ) == 1 ? 4 : 0) | (::acl_get_perm(perms, ACL_WRITE) == 1 ? 2 : 0);
}

bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

std::atomic<int> g_failingReads{0}, g_failWith{0};

// A fault a test asked for: the access list's read fails with its errno.
bool failedRead()
{
    for (int left = g_failingReads.load(); left > 0;)
        if (g_failingReads.compare_exchange_weak(left, left - 1)) {
            errno = g_failWith.load();
            return true;
        }
    return false;
}

} // namespace

void failAccessReads(int err, int count)
{
    g_failWith = err;
    g_failingReads = count;
}

bool FileAccess::read(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && !failedRead() && load(st, ::acl_get_fd(fd));
}

bool FileAccess::read(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && !failedRead() && load(st, ::acl_get_file(path, ACL_TYPE_ACCESS));
}

bool FileAccess::load(const struct stat& st, void* list)
{
    *this = FileAccess(st);
    const acl_t acl = static_cast<acl_t>(list);
    if (!acl)
        return unsupported(errno);   // the mode says it all where no list is kept
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) != 0) continue;
        const int bits = bitsOf(entry);
        if (tag == ACL_USER_OBJ) m_owner = bits;
        else if (tag == ACL_GROUP_OBJ) m_group = bits;
        else if (tag == ACL_OTHER) m_other = bits;
        else if (tag == ACL_MASK) m_mask = bits;
        else if (tag == ACL_USER || tag == ACL_GROUP) {
            void* id = ::acl_get_qualifier(entry);
            if (!id) continue;
            if (tag == ACL_USER) m_users.emplace_back(*static_cast<uid_t*>(id), bits);
            else m_groups.emplace_back(*static_cast<gid_t*>(id), bits);
            ::acl_free(id);
        }
    }
    ::acl_free(acl);
    return true;
}

bool FileAccess::lets(uid_t uid, int want) const
{
    const auto gives = [want](int bits) { return (bits & want) == want; };
    if (uid == m_st.st_uid)
        return gives(m_owner);
    for (const auto& [user, bits] : m_users)
        if (user == uid) return gives(masked(bits));
    // the group entries it meets: one that gives all it wants lets it
    const std::vector<gid_t> groups = groupsOf(uid);
    const auto member = [&](gid_t gid) { return std::find(groups.begin(), groups.end(), gid) != groups.end(); };
    bool met = false;
    if (member(m_st.st_gid)) {
        if (gives(masked(m_group))) return true;
        met = true;
    }
    for (const auto& [group, bits] : m_groups) {
        if (!member(group)) continue;
        if (gives(masked(bits))) return true;
        met = true;
    }
    return !met && gives(m_other);
}

int FileAccess::bitsFor(uid_t uid) const { return (lets(uid, 4) ? 4 : 0) | (lets(uid, 2) ? 2 : 0); }

bool FileAccess::mayReadWrite(uid_t uid) const { return uid == 0 || uid == m_st.st_uid || lets(uid, 6); }

int FileAccess::everyone() const
{
    int bits = m_other & masked(m_group);
    for (const auto& named : m_users) bits &= masked(named.second);
    for (const auto& named : m_groups) bits &= masked(named.second);
    return bits;
}

int FileAccess::groupBound(gid_t gid) const
{
    if (gid == m_st.st_gid) return masked(m_group);
    for (const auto& [group, bits] : m_groups)
        if (group == gid) return masked(bits);
    return everyone();
}

bool FileAccess::names(uid_t uid) const
{
    return uid == m_st.st_uid ||
           std::any_of(m_users.begin(), m_users.end(), [uid](const auto& named) { return named.first == uid; });
}

bool FileAccess::namesGroup(gid_t gid) const
{
    return gid == m_st.st_gid ||
           std::any_of(m_groups.begin(), m_groups.end(), [gid](const auto& named) { return named.first == gid; });
}

int FileAccess::otherBound(const FileAccess& file) const
{
    // a user the file names no entry for meets none of this one's either: this one's
    // everyone's bits hold for it, else only what every entry gives
    bool covered = file.namesGroup(m_st.st_gid);
    for (const auto& named : m_users) covered = covered && file.names(named.first);
    for (const auto& named : m_groups) covered = covered && file.namesGroup(named.first);
    return covered ? m_other : everyone();
}

bool FileAccess::within(const FileAccess& reg) const
{
    const auto fits = [](int bits, int bound) { return (bits & ~bound) == 0; };
    for (const auto& [user, bits] : m_users)
        if (user != m_st.st_uid && user != 0 && !fits(masked(bits), reg.bitsFor(user))) return false;
    // the register's named users meet this one's group or everyone's entries
    for (const auto& named : reg.m_users)
        if (!names(named.first) && named.first != 0 && !fits(bitsFor(named.first), reg.bitsFor(named.first)))
            return false;
    if (!fits(masked(m_group), reg.groupBound(m_st.st_gid))) return false;
    for (const auto& [group, bits] : m_groups)
        if (!fits(masked(bits), reg.groupBound(group))) return false;
    return fits(m_other, reg.otherBound(*this));
}

FileAccess FileAccess::besideFile(uid_t owner, gid_t group) const
{
    FileAccess file;
    file.m_st.st_mode = S_IFREG;
    file.m_st.st_uid = owner;
    file.m_st.st_gid = group;
    file.m_owner = m_owner;
    file.m_group = groupBound(group);
    if (listed()) {
        // each named user and group as here, this one's owner and group among them
        for (const auto& [user, bits] : m_users)
            if (user != owner) file.m_users.emplace_back(user, masked(bits));
        if (owner != m_st.st_uid) file.m_users.emplace_back(m_st.st_uid, m_owner);
        for (const auto& [named, bits] : m_groups)
            if (named != group) file.m_groups.emplace_back(named, masked(bits));
        if (group != m_st.st_gid) file.m_groups.emplace_back(m_st.st_gid, masked(m_group));
    }
    file.m_other = otherBound(file);
    return file;
}

bool FileAccess::apply(int fd) const
{
    const mode_t mode = mode_t(m_owner << 6 | m_group << 3 | m_other);
    acl_t acl = ::acl_init(int(5 + m_users.size() + m_groups.size()));
    const auto add = [&acl](acl_tag_t tag, const void* id, int bits) {
        acl_entry_t entry;
        acl_permset_t perms;
        if (::acl_create_entry(&acl, &entry) != 0 || ::acl_set_tag_type(entry, tag) != 0 ||
            (id && ::acl_set_qualifier(entry, id) != 0) || ::acl_get_permset(entry, &perms) != 0)
            return false;
        ::acl_clear_perms(perms);
        if (bits & 4) ::acl_add_perm(perms, ACL_READ);
        if (bits & 2) ::acl_add_perm(perms, ACL_WRITE);
        return ::acl_set_permset(entry, perms) == 0;
    };
    bool made = acl && add(ACL_USER_OBJ, nullptr, m_owner) && add(ACL_GROUP_OBJ, nullptr, masked(m_group)) &&
                add(ACL_OTHER, nullptr, m_other);
    for (const auto& [user, bits] : m_users) made = made && add(ACL_USER, &user, masked(bits));
    for (const auto& [group, bits] : m_groups) made = made && add(ACL_GROUP, &group, masked(bits));
    if (made && listed()) made = ::acl_calc_mask(&acl) == 0;
    // a list the folder's default gave a new file goes with the rest
    int rc = made ? ::acl_set_fd(fd, acl) : -1;
    const int err = errno;
    if (acl) ::acl_free(acl);
    if (rc != 0 && (!made || unsupported(err)))
        rc = ::fchmod(fd, mode);   // no lists kept here: the mode alone
    else
        errno = err;
    return rc == 0;
}

} // namespace plat

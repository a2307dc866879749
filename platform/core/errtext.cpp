/*
 * Gives each errno it knows a short Chinese phrase for messages, and any other value a generic
 * phrase carrying the number.
 */
#include "platform/core/errtext.h"
#include <cerrno>

namespace plat {

QString errnoText(int err)
{
    switch (err) {
    case ENOSPC: return QStringLiteral("磁盘已满");
    case EDQUOT: return QStringLiteral("已超出本用户的磁盘配额");
    case EFBIG: return QStringLiteral("超出了文件大小的限制");
    case EIO: return QStringLiteral("读写出错（磁盘或网络故障）");
    case EACCES: return QStringLiteral("没有权限");
    case EPERM: return QStringLiteral("不允许这样操作");
    case EROFS: return QStringLiteral("文件系统是只读的");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR: return QStringLiteral("它是文件夹");
    case EEXIST: return QStringLiteral("该名字已被占用");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    case ELOOP: return QStringLiteral("路径中的链接太多或指向自身");
    case EMFILE: return QStringLiteral("本程序打开的文件太多");
    case ENFILE: return QStringLiteral("系统打开的文件太多");
    case ESTALE: return QStringLiteral("网络文件已失效（可能已在服务器上被删除或替换）");
    case ETIMEDOUT: return QStringLiteral("网络连接超时");
    case ENOLCK: return QStringLiteral("没有可用的文件锁");
    case EBUSY: return QStringLiteral("文件或设备正忙");
    case ENXIO: return QStringLiteral("不是普通文件");
    case EINTR: return QStringLiteral("操作被中断");
    // Any other value, 0 included, keeps its number: errnoText(200) gives "系统错误（错误号 200）".
    default: return QStringLiteral("系统错误（错误号 %1）").arg(err);
    }
}

} // namespace plat

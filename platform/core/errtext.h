#pragma once
// What a system call's errno means, said in Chinese for a message.
#include <QString>

namespace plat {

// "磁盘已满" ...; any errno the table does not know as "系统错误（错误号 N）".
QString errnoText(int err);

} // namespace plat

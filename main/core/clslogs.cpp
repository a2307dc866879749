/*
 * Writes an event log file of lines holding the text, a comma and the type number. LogEvent opens
 * the file on first use, and closeLog ends it with a line count. Open and write errors go through
 * trouble, which drops the file and either throws or reports once through the setTrouble callback,
 * after which logging stops silently.
 */
#include "main/core/clslogs.h"
#include "platform/core/app.h"
#include "platform/core/format.h"
#include "platform/core/sharedfile.h"
#include "platform/core/vberror.h"
#include "platform/core/vbrt.h"
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

namespace ostrel {

clsLogs::clsLogs() : m_logPath(plat::appFile(QStringLiteral("EventLog.Log"))) {}

clsLogs::~clsLogs()
{
    try {
        closeLog();
    } catch (...) {
    }
    m_file.reset();
    m_lines = 0;
}

void clsLogs::setLogPath(const QString& path) { m_logPath = vb::Trim(path); }

void clsLogs::StartLogging(const QString& logTarget, qint32 logModes)
{
    const QString target = vb::Trim(logTarget);
    if (!target.isEmpty())
        m_logPath = target;
    if (m_file)
        closeLog();

    // The program's folder may be written by other users: a link left at the log's name
    // is never written through, and another user's log is appended to only where that
    // user may write the register; the log takes the register's group and mode.
    auto file = std::make_unique<QFile>(m_logPath);
    // Without the kLogReplace bit, the file is appended to.
    const bool append = !(logModes & kLogReplace);
    QString why;
    if (plat::openBesideRegister(*file, append ? plat::SharedAccess::Append : plat::SharedAccess::Replace,
                                 plat::appFile(QStringLiteral("Ostrel.mdb")), &why) != 0) {
        // A missing folder is reported with its path; any other open failure uses the reason
        // openBesideRegister gave.
        const bool folderMissing = !QFileInfo(m_logPath).absoluteDir().exists();
        const int number = folderMissing ? vb::errPathNotFound : vb::errPermissionDenied;
        trouble(vb::Error(number, folderMissing ? vb::Error::runtimeText(number) + QStringLiteral(": ") + m_logPath : why));
        return;
    }
    m_file = std::move(file);
    m_lines = 0;
    LogEvent(vb::Format(QDateTime::currentDateTime(), QStringLiteral("General Date")), kLogInfo);
}

void clsLogs::setTrouble(std::function<void(const QString&)> say) { m_say = std::move(say); }

// The file is dropped first, so no later write is tried. Without a callback the error is thrown;
// with one, only the first error is shown.
void clsLogs::trouble(const vb::Error& error)
{
    m_file.reset();
    if (!m_say)
        throw error;
    if (!m_told)
        m_say(error.description());
    m_told = true;
}

void clsLogs::LogEvent(const QString& logBuffer, qint32 logType)
{
    // Opens the log at m_logPath in append mode on first use, but not once trouble has been
    // reported.
    if (!m_file && !m_told)
        StartLogging(QString(), 0);
    if (!m_file)
        return;   // the user was told the log cannot be written
    ++m_lines;
    writeLine(logBuffer + QLatin1Char(',') + QString::number(logType));
}

void clsLogs::writeLine(const QString& line)
{
    // Encoded in the system encoding, with CRLF line ends.
    QStringEncoder encode(QStringConverter::System);
    const QByteArray bytes = encode(line + QStringLiteral("\r\n"));
    if (m_file->write(bytes) != bytes.size() || !m_file->flush())
        trouble(vb::Error(vb::errPermissionDenied,
                          QStringLiteral("不能写入日志“%1”: %2").arg(m_logPath, m_file->errorString())));
}

void clsLogs::closeLog()
{
    if (!m_file && m_told)
        return;
    // m_lines counts every LogEvent, including the opening date line. For example, the date line
    // plus two events gives Lines:3.
    const QString last = QStringLiteral("Lines:") + QString::number(m_file ? m_lines : 0);
    LogEvent(last, kLogInfo);
    if (m_file) m_file->close();
    m_file.reset();
    m_lines = 0;
}

} // namespace ostrel

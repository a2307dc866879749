#pragma once
// The zip package of an .xlsx: its parts, each read as it streams by and refused past the size
// its headers state or its cap, and the relations that lead from one part to another.
#include "platform/extdb/plainxml.h"
#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <memory>
#include <zip.h>

class QXmlStreamReader;
class QXmlStreamAttributes;

namespace extdb {

constexpr qint64 kMaxPartSize = qint64(64) << 20;   // workbook, relations, styles

// One entry of the zip as a device for QXmlStreamReader, refusing to give more than its
// headers state or its cap, or XML that would cost that reader more than its size (see
// XmlGuard).
class EntryDevice : public QIODevice {
public:
    EntryDevice(zip_file_t* file, qint64 stated, qint64 cap);
    ~EntryDevice() override;
    bool isSequential() const override { return true; }
    QString failure() const { return m_failure; }
    // The line of the failure the guard found; 0 when it names none.
    qint64 failureLine() const { return m_guard.failureLine(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    qint64 m_stated, m_cap;
    qint64 m_read = 0;
    QString m_failure;
    XmlGuard m_guard;
};

struct Archive {
    zip_t* zip = nullptr;
    QString path;       // for messages
    QByteArray buffer;  // the bytes of an archive read from memory
    ~Archive();

    // Opens the zip of path or buffer, refusing one whose entries' headers disagree, or that
    // holds two entries of one name or of names differing in letter case alone.
    void openZip();
    bool has(const QString& name) const;
    std::unique_ptr<EntryDevice> entry(const QString& name, qint64 cap) const;
    // An entry to read and the size its headers state (-1 when they state none), raising
    // when it is missing or states more than cap bytes. (Names differ in more than letter
    // case: see checkNames.)
    zip_file_t* open(const QString& name, qint64 cap, qint64& stated) const;
    // Raises when the XML of an entry could not be read to its end.
    void check(const QXmlStreamReader& xml, const EntryDevice& dev, const QString& name) const;

private:
    // Refuses two entries whose names differ in letter case alone: parts are named
    // ignoring it.
    void checkNames() const;
    // The part whose headers libzip found wrong at opening, read from the headers themselves:
    // one stating 0xFFFFFFFF bytes with no zip64 field to hold the size, or whose local header
    // and central directory disagree; "" when none is found.
    QString wrongHeaders() const;
};

// An entry of the zip as PlainXml reads it, refusing to give more than its headers state
// or its cap.
class EntryInput : public XmlInput {
public:
    EntryInput(const Archive& zip, const QString& name, qint64 cap);
    ~EntryInput() override;
    qint64 read(char* to, qint64 n) override;
    void rewind() override;
    [[noreturn]] void refuse(const QString& what) override;

private:
    const Archive& m_zip;
    QString m_name;
    qint64 m_cap, m_stated = 0;
    zip_file_t* m_file;
    qint64 m_read = 0;
};

// The relationship id attribute ("r:id" in whatever namespace).
QString relationId(const QXmlStreamAttributes& attributes);

struct Relation {
    QString type;    // the last segment of the type, e.g. "worksheet"
    QString target;  // the part's name in the zip
};

// The relations of a part: id -> relation. No relations part: none.
QHash<QString, Relation> readRelations(const Archive& zip, const QString& part);

} // namespace extdb

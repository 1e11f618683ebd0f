/*
 * Checks how a stored file is turned into editable text and back into bytes. Most cases write
 * bytes to a temporary file, pass its path with a hand-made record to readDocument, then compare
 * the text it returns or the exception it throws. The returned content also carries an encode
 * function, which several cases call with the same or edited text to see what would be saved. Kind
 * detection is tested from records alone, with no file on disk.
 */
#include "app/documents/document_content.h"

#include "base/errors.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/zip_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvel {
namespace {

// The explicit length keeps this a QByteArray of exactly three bytes, ready to be joined to file
// contents.
const QByteArray kMark("\xEF\xBB\xBF", 3);

// The size is whatever the caller claims, so a test can make the record disagree with the file on
// disk.
LibraryFile record(const QString &name, std::int64_t size)
{
    LibraryFile file;
    file.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    file.name = name;
    file.size = size;
    return file;
}

class DocumentContentTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // Every call reuses one path and truncates it, so a second write replaces the bytes of the
    // first. The QFile closes when the function returns, which flushes the data before the caller
    // opens the path.
    QString write(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("bytes"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // Uses the real byte count as the recorded size; tests that need a mismatch call readDocument
    // directly.
    DocumentContent read(const QString &name, const QByteArray &bytes)
    {
        return readDocument(record(name, bytes.size()), write(bytes));
    }
};

TEST(DocumentKind, FollowsTheKindKeys)
{
    const struct
    {
        const char *name;
        DocumentKind kind;
    } cases[] = {
        {"photo.JPG", DocumentKind::image},    {"scan.pdf", DocumentKind::pdf},
        {"notes.txt", DocumentKind::text},     {"data.json", DocumentKind::text},
        {"report.docx", DocumentKind::office}, {"old.doc", DocumentKind::office},
        {"archive.zip", DocumentKind::other},  {"README", DocumentKind::other},
    };
    // JPG in capitals must still count as an image, and a name without an extension falls to
    // other.
    for (const auto &c : cases)
        EXPECT_EQ(documentKind(record(c.name, 1)), c.kind) << c.name;
}

TEST_F(DocumentContentTest, ByteOrderMarkIsSetAsideAndWrittenBack)
{
    const DocumentContent marked = read("a.txt", kMark + "Привет");
    EXPECT_EQ(marked.text, QStringLiteral("Привет"));
    // Stops the test here if encode is empty, before the next line calls it.
    ASSERT_TRUE(marked.encode);
    EXPECT_EQ(marked.encode(QStringLiteral("Пока")), kMark + QByteArray("Пока"));

    const DocumentContent plain = read("a.txt", "Привет");
    EXPECT_EQ(plain.encode(QStringLiteral("Пока")), QByteArray("Пока"));

    // Only the first mark is the file's; a second one is text.
    const DocumentContent twice = read("a.txt", kMark + kMark + "x");
    // Seven bytes go in: the first three are set aside, the next three become U+FEFF and the last
    // is x, leaving two characters.
    EXPECT_EQ(twice.text, QString(QChar(0xFEFF)) + u'x');
    EXPECT_EQ(twice.encode(twice.text), kMark + kMark + "x");
    // Two bytes of a mark are not one.
    EXPECT_THROW(read("a.txt", "\xEF\xBB"), FormatError);
}

TEST_F(DocumentContentTest, LineBreaksComeBackAsTheFileWroteThem)
{
    const struct
    {
        const char *label;
        QByteArray bytes;
        // Text as the editor sees it, with every line break reduced to a single \n.
        QString editor;
    } cases[] = {
        {"windows", "one\r\ntwo\r\n", QStringLiteral("one\ntwo\n")},
        {"unix", "one\ntwo\n", QStringLiteral("one\ntwo\n")},
        {"old mac", "one\rtwo\r", QStringLiteral("one\ntwo\n")},
        {"none", "one", QStringLiteral("one")},
    };
    for (const auto &c : cases) {
        const DocumentContent content = read("a.txt", c.bytes);
        EXPECT_EQ(content.text, c.editor) << c.label;
        // Unchanged text gives the file's bytes; an added line takes the file's line break.
        EXPECT_EQ(content.encode(content.text), c.bytes) << c.label;
    }
    // Mark and line breaks are restored together: the new row's \n becomes \r\n, and the mark
    // appears once at the front.
    const DocumentContent windows = read("a.csv", kMark + "a;b\r\n1;2\r\n");
    EXPECT_EQ(windows.encode(QStringLiteral("a;b\n1;2\n3;4\n")), kMark + "a;b\r\n1;2\r\n3;4\r\n");
}

TEST_F(DocumentContentTest, NoBreakSpacesAndLineSeparatorsSurviveARoundTrip)
{
    // The literal is split because b and c are hex digits: written in one piece, \xA0b would be
    // read as a single escape.
    const QByteArray bytes = "a\xC2\xA0"
                             "b\xE2\x80\xA8"
                             "c\td";
    const DocumentContent content = read("a.md", bytes);
    EXPECT_EQ(content.text, QStringLiteral("a\u00A0b\u2028c\td"));
    EXPECT_EQ(content.encode(content.text), bytes);
}

TEST_F(DocumentContentTest, MalformedUtf8FailsTheRead)
{
    // In order: an overlong form, an encoded surrogate, a code point above U+10FFFF, a three-byte
    // sequence cut after two, and a byte UTF-8 never uses.
    for (const QByteArray &bytes :
         {QByteArray("ok \xC0\xAF"), QByteArray("\xED\xA0\x80"), QByteArray("\xF4\x90\x80\x80"),
          QByteArray("cut \xE2\x82"), QByteArray("\xFF")}) {
        EXPECT_THROW(read("a.txt", bytes), FormatError) << bytes.toHex().toStdString();
    }
}

TEST_F(DocumentContentTest, TextFilesAboveTwoMebibytesAreNotRead)
{
    // The limit is inclusive: a file of exactly kMaxTextBytes is still read in full.
    const QByteArray limit(kMaxTextBytes, 'a');
    EXPECT_EQ(read("big.log", limit).text.size(), kMaxTextBytes);
    // One byte more, whether the record or the file says so.
    EXPECT_THROW(readDocument(record("big.log", kMaxTextBytes + 1), write("small")), FormatError);
    // The record's 10 bytes pass, so the file's own length has to trigger this failure, and the
    // exception type differs from the one above.
    EXPECT_THROW(readDocument(record("big.log", 10), write(limit + 'a')), FileTooLarge);
}

TEST_F(DocumentContentTest, JsonIsCheckedBeforeItIsWritten)
{
    const DocumentContent json = read("config.json", R"({"a": 1})");
    EXPECT_EQ(json.encode(QStringLiteral("[1, 2]\r\n")), QByteArray("[1, 2]\r\n"));
    // A missing value, two roots, no value at all, and 200000 nested arrays, which must end in
    // FormatError and not exhaust the stack.
    for (const QString &bad : {QStringLiteral("{\"a\": }"), QStringLiteral("{} {}"),
                               QStringLiteral(""), QString(200000, u'[')}) {
        EXPECT_THROW(json.encode(bad), FormatError) << bad.left(20).toStdString();
    }
    // Other kinds are written without a check.
    EXPECT_EQ(read("notes.txt", "x").encode(QStringLiteral("{")), QByteArray("{"));
}

TEST_F(DocumentContentTest, UnpairedSurrogatesAreWrittenAsReplacementCharacters)
{
    const DocumentContent content = read("a.txt", "");
    // A lone high surrogate has no UTF-8 form, so it becomes EF BF BD and the x after it is kept.
    // Encoding does not throw here, unlike reading malformed bytes.
    EXPECT_EQ(content.encode(QString(QChar(0xD800)) + u'x'), QByteArray("\xEF\xBF\xBDx"));
}

TEST_F(DocumentContentTest, OfficeDocumentsReadThroughTheOfficeReader)
{
    const QByteArray document =
        R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="urn:w"><w:body>)"
        R"(<w:p><w:r><w:t>Первый</w:t></w:r></w:p><w:p><w:r><w:t>Второй</w:t></w:r></w:p>)"
        R"(</w:body></w:document>)";
    const QByteArray docx = testing::makeZip({{"word/document.xml", document}});
    const DocumentContent content = read("report.docx", docx);
    // Each w:p paragraph gives one line, with no line break after the last.
    EXPECT_EQ(content.text, QStringLiteral("Первый\nВторой"));
    ASSERT_TRUE(content.encode);
    const QByteArray written = content.encode(QStringLiteral("Новый"));
    // The saved archive is checked by reading it back, with the record's size taken from the new
    // bytes.
    EXPECT_EQ(readDocument(record("report.docx", written.size()), write(written)).text,
              QStringLiteral("Новый"));

    // Formats that are no ZIP archive fail the read.
    EXPECT_THROW(read("old.doc", "\xD0\xCF\x11\xE0 not a zip"), FormatError);
}

TEST_F(DocumentContentTest, OtherKindsAndMissingFilesFail)
{
    EXPECT_THROW(read("photo.png", "x"), FormatError);
    // The helper never creates this path, and the txt name is a readable kind, so the missing file
    // itself causes the IoError.
    EXPECT_THROW(readDocument(record("gone.txt", 1), dir.filePath("gone")), IoError);
}

} // namespace
} // namespace corvel

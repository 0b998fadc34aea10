/*
 * Tests how an etalon's photo is read, decoded, stored and written out, and how the import folder
 * is found. Pictures are drawn in memory and encoded by Qt, then cut short, given false sizes or
 * padded, so no picture files are needed. The two storePhoto tests read the result back through a
 * table opened anew. Data slots hold the expected results, and the slot of the same name without
 * _data checks one row at a time. Messages are matched by fragments of their Russian text, so
 * rewording them breaks rows here.
 */
#include "StoreFixture.h"
#include "etalons/EtalonPhoto.h"
#include "store/Field.h"
#include "store/TableError.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace orvex::EtalonPhoto;

namespace {

// The buffer writes into bytes directly, so no file is touched. A quality of -1 leaves the choice
// to Qt's writer for the format.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture with detail, so that JPEG has something to encode and a truncation hits pixels.
QImage sample(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    return image;
}

// Encoded anew at each call. Tests compare a stored photo with the result of a second call, which
// works because equal pixels and settings give equal bytes.
QByteArray smallJpeg()
{
    return encoded(sample(64, 48), "JPG");
}

// The JPEG with the frame header (SOF0) declaring another size; the pixel data is unchanged.
QByteArray declaring(QByteArray jpeg, int width, int height)
{
    int pos = 2; // after SOI
    // A segment is FF, a marker byte and a big-endian length that counts its own two bytes but not
    // the marker, hence the step of 2 + length. A length of 16 moves pos by 18. The bound keeps
    // the marker and length readable.
    while (pos + 4 <= jpeg.size()) {
        Q_ASSERT(uchar(jpeg[pos]) == 0xFF);
        const uchar marker = uchar(jpeg[pos + 1]);
        if (marker == 0xC0) {
            // One precision byte follows the length, then height before width, both big-endian.
            // For 60000 (0xEA60) the bytes are EA and 60; a side can be at most 65535.
            jpeg[pos + 5] = char(height >> 8);
            jpeg[pos + 6] = char(height & 0xFF);
            jpeg[pos + 7] = char(width >> 8);
            jpeg[pos + 8] = char(width & 0xFF);
            return jpeg;
        }
        pos += 2 + (uchar(jpeg[pos + 2]) << 8 | uchar(jpeg[pos + 3]));
    }
    qFatal("no SOF0 marker in the sample JPEG");
}

QByteArray randomBytes(int count)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. count must be
    // at least 1, because the first byte is overwritten below.
    QRandomGenerator random(20261216);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    bytes[0] = 0x12; // never a JPEG's SOI by chance
    return bytes;
}

} // namespace

// Outcome travels through the data table as an int, which needs no metatype registration.
// DecodesOrRefused is for cut files, where the decoder may save part of the picture or give up.
class EtalonPhotoTest : public QObject
{
    Q_OBJECT

    enum Outcome { Decodes, Refused, NoPhoto, DecodesOrRefused };

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QSize>("size"); // of a decoded image
        QTest::addColumn<QStringList>("inError");

        const QByteArray jpeg = smallJpeg();
        const QStringList notJpeg {QStringLiteral("не является картинкой JPEG")};
        QTest::newRow("small JPEG") << jpeg << int(Decodes) << QSize(64, 48) << QStringList();
        QTest::newRow("PNG") << encoded(sample(64, 48), "PNG") << int(Refused) << QSize()
                             << notJpeg;
        QTest::newRow("BMP") << encoded(sample(64, 48), "BMP") << int(Refused) << QSize()
                             << notJpeg;
        QTest::newRow("no bytes") << QByteArray() << int(NoPhoto) << QSize() << QStringList();
        const QByteArray larger = encoded(sample(400, 300), "JPG");
        // The expected size is the one in the header: if the cut file decodes at all, the picture
        // must still measure 400 × 300.
        QTest::newRow("truncated in the pixels")
            << larger.left(larger.size() * 6 / 10) << int(DecodesOrRefused) << QSize(400, 300)
            << QStringList();
        QTest::newRow("truncated in the tables")
            << jpeg.left(jpeg.size() / 2) << int(DecodesOrRefused) << QSize(64, 48)
            << QStringList();
        QTest::newRow("header only")
            << jpeg.left(200) << int(DecodesOrRefused) << QSize(64, 48) << QStringList();
        QTest::newRow("random bytes") << randomBytes(5000) << int(Refused) << QSize() << notJpeg;
        // Refused from the header, with the size and the limits named, not after an attempt
        // to allocate 14 GB.
        QTest::newRow("declares 60000 x 60000")
            << declaring(jpeg, 60000, 60000) << int(Refused) << QSize()
            << QStringList {"слишком большая", "60000 × 60000", "16384", "64 миллионов"};
        // 20000 × 48 is only 960000 pixels, so the side limit of 16384 alone has to refuse it.
        QTest::newRow("one side too long, few pixels") << declaring(
            jpeg, 20000, 48) << int(Refused) << QSize() << QStringList {"20000 × 48", "16384"};
        // Both sides are below 16384, but 9000 × 9000 is 81 million pixels, so only the pixel
        // limit can refuse it.
        QTest::newRow("sides allowed, too many pixels") << declaring(jpeg, 9000,
            9000) << int(Refused) << QSize() << QStringList {"9000 × 9000", "64 миллионов"};
        // A large file is not a reason to refuse: a camera JPEG followed by 30 MB the camera
        // appended after the end-of-image marker.
        QTest::newRow("30 MB file")
            << encoded(sample(1600, 1200), "JPG", 95) + QByteArray(30 * 1024 * 1024, '\x5A')
            << int(Decodes) << QSize(1600, 1200) << QStringList();
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, outcome);
        QFETCH(QSize, size);
        QFETCH(QStringList, inError);

        const PhotoDecode d = decodeJpeg(bytes);
        // An image and an error never come together.
        QVERIFY(d.image.isNull() || d.error.isEmpty());
        switch (Outcome(outcome)) {
        case Decodes:
            QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
            QCOMPARE(d.image.size(), size);
            break;
        case Refused:
            QVERIFY(d.image.isNull());
            QVERIFY(d.error.startsWith(QStringLiteral("Фотография ")));
            // Qt's reader speaks English; none of it reaches the operator.
            QVERIFY2(!d.error.contains(QStringLiteral("Unable")), qPrintable(d.error));
            for (const QString& part : inError)
                QVERIFY2(d.error.contains(part), qPrintable(d.error));
            break;
        // Empty input means there is no photo, which is not a failure: neither an image nor a
        // message comes back.
        case NoPhoto:
            QVERIFY(d.image.isNull());
            QVERIFY(d.error.isEmpty());
            break;
        case DecodesOrRefused:
            // Exactly one of the two must be present. A null image without a message would leave
            // the operator with no explanation, and it fails here.
            QVERIFY(d.image.isNull() != d.error.isEmpty());
            if (!d.image.isNull())
                QCOMPARE(d.image.size(), size);
            break;
        }
    }

    // With no record to write to, storePhoto has to add one itself. The trailing bytes are given
    // an explicit length because the literal would otherwise end at its first zero. The inner
    // scope releases the first table before the checks open another.
    void storePhotoOnEmptyTableCreatesEtalonOfPhotoOnly()
    {
        StoreFixture f;
        // Not a JPEG and with zero bytes inside: any file is stored as it was read.
        const QByteArray bytes = encoded(sample(20, 10), "PNG") + QByteArray("\0\0\xff", 3);
        {
            auto t = f.open("ot_etalon.db");
            storePhoto(*t, bytes);
            QCOMPARE(t->state(), Table::State::Browse);
        }
        auto t = f.open("ot_etalon.db");
        QCOMPARE(t->recordCount(), 1);
        QCOMPARE(t->FieldByName("Photo").asBytes(), bytes);
        for (int i = 0; i < t->FieldCount(); ++i) {
            Field& field = t->fields(i);
            if (field.fieldName() != "Photo" && field.fieldName() != "Nr")
                QVERIFY2(field.isNull(), qPrintable(field.fieldName()));
        }
    }

    void storePhotoReplacesThePhotoOfTheCurrentEtalon()
    {
        StoreFixture f;
        auto t = f.open("ot_etalon.db");
        for (const char* name : {"first", "second"}) {
            t->Insert();
            t->FieldByName("Injector").setAsString(name);
            t->Post();
        }
        // Makes "first" the current etalon. The second storePhoto must overwrite what the first
        // one stored, and the etalon named "second" must keep a null Photo.
        t->First();
        storePhoto(*t, "old");
        storePhoto(*t, smallJpeg());

        auto again = f.open("ot_etalon.db");
        QCOMPARE(again->recordCount(), 2);
        QCOMPARE(again->FieldByName("Injector").AsString(), QStringLiteral("first"));
        QCOMPARE(again->FieldByName("Photo").asBytes(), smallJpeg());
        again->Next();
        QCOMPARE(again->FieldByName("Injector").AsString(), QStringLiteral("second"));
        QVERIFY(again->FieldByName("Photo").isNull());
    }

    // The paths fail in different ways: absent.jpg is never created, while folder.jpg exists but
    // is a directory.
    void readPhotoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "absent.jpg";
        QTest::newRow("a folder") << "folder.jpg";
    }

    void readPhotoFile()
    {
        QFETCH(QString, name);
        StoreFixture f;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder.jpg"));
        const QString path = dir.filePath(name);
        auto t = f.open("ot_etalon.db");

        try {
            // The argument is evaluated first, so readPhotoFile throws before storePhoto begins.
            // That is why the table must still be in Browse and empty afterwards.
            storePhoto(*t, EtalonPhoto::readPhotoFile(path));
            QFAIL("an unreadable file was stored");
        } catch (const TableError& e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
            QVERIFY(e.message().startsWith(QStringLiteral("Не удалось прочитать")));
        }
        QCOMPARE(t->state(), Table::State::Browse);
        QCOMPARE(t->recordCount(), 0);
    }

    void readPhotoFileGivesTheBytesUnchanged()
    {
        QTemporaryDir dir;
        // These bytes do not start as a JPEG does, so the test also shows that reading does not
        // judge the content.
        const QByteArray bytes = randomBytes(100000);
        QFile file(dir.filePath("photo.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(EtalonPhoto::readPhotoFile(file.fileName()), bytes);
    }

    void writeTempPhoto()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pic1.jpg");
        QVERIFY(EtalonPhoto::writeTempPhoto("older, longer photo", path));
        // Writing to an existing path must replace the old contents; anything left of them would
        // show in the comparison below.
        QVERIFY(EtalonPhoto::writeTempPhoto(smallJpeg(), path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), smallJpeg());

        QString reason;
        // The parent folder does not exist, so the call must return false and put the path into
        // the optional reason.
        const QString nowhere = dir.filePath("no such folder/pic1.jpg");
        QVERIFY(!EtalonPhoto::writeTempPhoto(smallJpeg(), nowhere, &reason));
        QVERIFY2(reason.contains(nowhere), qPrintable(reason));
    }

    // The photo dialog starts in "import", the etalon import reads "Import": each takes its own
    // spelling first when both exist, then the other usual one, then any case.
    void importFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        // Both spellings go through the same seven cases. For the name "Import", the folders
        // IMPORT and import must give import, as the other usual spelling beats any other case.
        for (const QString& name : {QStringLiteral("import"), QStringLiteral("Import")}) {
            const QString other = name == "import" ? "Import" : "import";
            // Starts a row and streams its first column, so each use below adds only the remaining
            // three.
            const auto row = [&](const char* what) -> QTestData& {
                return QTest::addRow("%s: %s", qPrintable(name), what) << name;
            };
            row("import") << QStringList {"import"} << QStringList() << "import";
            row("Import") << QStringList {"Import"} << QStringList() << "Import";
            row("both") << QStringList {"Import", "import"} << QStringList() << name;
            row("IMPORT") << QStringList {"IMPORT"} << QStringList() << "IMPORT";
            row("IMPORT and the other usual one")
                << QStringList {"IMPORT", other} << QStringList() << other;
            // "imports" must not match by its beginning. When no folder is found, the requested
            // name comes back although nothing exists there.
            row("none") << QStringList {"imports"} << QStringList() << name;
            row("a file of that name") << QStringList() << QStringList {name} << name;
        }
    }

    void importFolder()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        QDir dir(tmp.path());
        // The rows with two spellings need a case-sensitive file system; elsewhere the second
        // mkdir fails.
        for (const QString& folder : folders)
            QVERIFY(dir.mkdir(folder));
        for (const QString& file : files) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(EtalonPhoto::importFolder(dir, name), dir.filePath(expected));
    }
};

QTEST_GUILESS_MAIN(EtalonPhotoTest)
#include "tst_etalon_photo.moc"

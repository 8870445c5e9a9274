// A lab's PostgreSQL database, on a real server of the test's own: its
// address as a user writes it, its schema made, migrated and refused when
// newer, the reasons a connection is refused, and a recording's points on
// their way there: each point there exactly once, however often the server
// goes away, comes back or stalls, the local recording never held up.
#include "session/labupload.h"
#include "session/workingrecord.h"
#include "storage/benchstore.h"
#include "storage/csvexport.h"
#include "storage/labarchive.h"
#include "storage/labdatabase.h"
#include "storage/recordstore.h"
#include "support/pgserver.h"
#include "support/sessionfixture.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace trq;
using namespace trq::test;

namespace {

struct Uploads : DatabaseFixture {
    PgServer server;
    int rows = 0;
    bool ready() {
        return server.error().isEmpty() && server.createDatabase(QStringLiteral("lab"));
    }
    static LabArchive::Source source() {
        return {QStringLiteral("bench-1"), QStringLiteral("rail"), QStringLiteral("PSQ-3323"),
                QStringLiteral("20260001"), 2};
    }
    // Points of two channels, a second apart, appended as a recording does.
    void record(int count) {
        for (int end = rows + count; rows < end; ++rows) {
            SampleRow r;
            r.seqNo = rows;
            r.recTime = QDateTime(QDate(2026, 12, 9), QTime(10, 0))
                            .addSecs(rows)
                            .toString(QLatin1String(kRecordTimeFormat));
            r.volt = {QString::number(rows), QStringLiteral("5.000"), {}, {}};
            r.curr = {QStringLiteral("0.500"), QStringLiteral("0.100"), {}, {}};
            r.charge = {QString::number(rows * 0.0001, 'f', 4), {}, {}, {}};
            r.gap = rows % 7 == 6;
            QVERIFY(store->appendSample(r));
        }
    }
    // The working table's points go under this run from now on.
    void startRun(qint64 run, const QDateTime& started) {
        const LabArchive::Source s = source();
        QVERIFY(store->setWorkingRun(
            WorkingRun{s.station, s.supply, s.model, s.serial, s.channels, run, started}));
    }
    // Points on the server, or -1.
    int onServer(const QString& where = QStringLiteral("true")) {
        LabDatabase db(server.address(QStringLiteral("lab")), QStringLiteral("check"));
        if (db.open())
            return -1;
        return sqlCount(db.database(), QStringLiteral("select count(*) from point where ") + where);
    }
    static bool sent(LabUpload& u) {
        return QTest::qWaitFor(
            [&] {
                u.sendNow();
                return !u.sending() && u.waiting() == 0 && u.problem().isEmpty();
            },
            20000);
    }
};

} // namespace

class TestLabDatabase : public QObject {
    Q_OBJECT
private slots:
    void addressesAsWritten_data() {
        columns<QString, QString>("uri", "reads"); // reads: as kept, or why refused
        row("all parts", "postgresql://lab@db.lab:5433/records?sslmode=require",
            "postgresql://lab@db.lab:5433/records?sslmode=require");
        row("libpq's defaults", "postgres://lab@db.lab/records",
            "postgresql://lab@db.lab:5432/records?sslmode=prefer");
        row("a password", "postgresql://lab:secret@db.lab/records",
            "A password does not belong in the address");
        row("no database", "postgresql://lab@db.lab", "'postgresql://lab@db.lab' names no host");
        row("another option", "postgresql://lab@db.lab/records?password=x",
            "'password' is not an option");
        row("no such TLS mode", "postgresql://lab@db.lab/records?sslmode=always",
            "sslmode is one of disable");
        row("not an address", "db.lab:5432", "'db.lab:5432' is no address");
    }
    void addressesAsWritten() {
        auto [uri, reads] = fetch<QString, QString>("uri", "reads");
        const std::variant<LabAddress, QString> a = LabAddress::parse(uri);
        const QString got = std::holds_alternative<LabAddress>(a) ? std::get<LabAddress>(a).uri()
                                                                  : std::get<QString>(a);
        QVERIFY2(got.startsWith(reads), qPrintable(got));
    }

    // Made on first use; an older database brought up to date with its
    // points kept; the readings view shows each point once with its power;
    // a database newer than the program is refused and left alone; record
    // numbers never repeat between two writers.
    void schemaMadeMigratedAndRefused() {
        PgServer server;
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        QVERIFY2(server.createDatabase(QStringLiteral("lab")), qPrintable(server.error()));
        LabDatabase db(server.address(QStringLiteral("lab")), QStringLiteral("first"));
        QCOMPARE(db.open(), std::nullopt);
        QCOMPARE(db.version(), std::optional<int>(0));
        QCOMPARE(db.prepare(1), std::nullopt);
        QCOMPARE(db.version(), std::optional<int>(1));
        QSqlQuery q(db.database());
        QVERIFY(q.exec("insert into station (name) values ('bench-1')"));
        QVERIFY(q.exec("insert into run values ('bench-1', 'rail', 1, 'PSQ-3323', '20260001', "
                       "'2026-12-09 10:00:00+00')"));
        QVERIFY(q.exec("insert into point values ('bench-1', 'rail', 1, 0, 2, "
                       "'2026-12-09 10:00:01+00', 12, 0.5, 0.001, 0.012)"));
        QCOMPARE(db.prepare(), std::nullopt);
        QCOMPARE(db.version(), std::optional<int>(LabDatabase::kSchemaVersion));
        QVERIFY(q.exec("select station, supply, channel, power from readings"));
        QVERIFY(q.next());
        QCOMPARE((QVariantList{q.value(0), q.value(1), q.value(2).toInt(), q.value(3).toDouble()}),
                 (QVariantList{"bench-1", "rail", 2, 6.0}));
        QVERIFY(!q.next());

        LabDatabase other(server.address(QStringLiteral("lab")), QStringLiteral("second"));
        QCOMPARE(other.open(), std::nullopt);
        QCOMPARE(other.prepare(), std::nullopt); // up to date: nothing to do
        QSet<qint64> numbers;
        for (int i = 0; i < 20; ++i)
            for (LabDatabase* d : {&db, &other})
                numbers.insert(d->nextRecordNumber().value_or(-1));
        QCOMPARE(numbers.size(), 40);
        QVERIFY(!numbers.contains(-1));

        QVERIFY(server.psql(QStringLiteral("lab"),
                            QStringLiteral("update schema_version set version = 99")));
        QCOMPARE(other.prepare(),
                 std::optional<QString>(QStringLiteral(
                     "The lab database is of version 99, newer than this program's 4: it is left "
                     "as it is. Use a newer program.")));
        QCOMPARE(other.version(), std::optional<int>(99));
    }

    // A user the server does not know and a TLS mode it cannot give are
    // refused with the server's own reason.
    void refusedConnectionsSayWhy_data() {
        columns<QString, QString, QString>("user", "sslMode", "reason");
        row("unknown user", QStringLiteral("nobody"), QStringLiteral("disable"),
            QStringLiteral("role \"nobody\" does not exist"));
        row("TLS required", QStringLiteral("postgres"), QStringLiteral("require"),
            QStringLiteral("server does not support SSL"));
    }
    void refusedConnectionsSayWhy() {
        auto [user, sslMode, reason] =
            fetch<QString, QString, QString>("user", "sslMode", "reason");
        PgServer server;
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        LabAddress a = server.address(QStringLiteral("postgres"));
        a.user = user;
        a.sslMode = sslMode;
        LabDatabase db(a, QStringLiteral("refused"));
        const std::optional<QString> why = db.open();
        QVERIFY(why);
        QVERIFY2(why->startsWith(QStringLiteral("The lab database could not be opened: ")) &&
                     why->contains(reason),
                 qPrintable(*why));
    }
    // Sent in batches, each point once; the server stopped mid-recording:
    // the recording goes on, the points wait and are all there once it is
    // back; a run sent again from its start adds nothing.
    void everyPointOnceThroughAnOutage() {
        Uploads f;
        QVERIFY2(f.ready(), qPrintable(f.server.error()));
        const QDateTime started(QDate(2026, 12, 9), QTime(10, 0));
        f.startRun(1, started);
        LabUpload upload(f.server.address(QStringLiteral("lab")), *f.store);
        f.record(LabUpload::kBatchRows + 10); // more than one batch
        QVERIFY(Uploads::sent(upload));
        QCOMPARE(f.onServer(), 2 * f.rows);

        QVERIFY(f.server.stop());
        f.record(30);
        QSignalSpy progressed(&upload, &LabUpload::progressed);
        upload.sendNow();
        QVERIFY(progressed.wait(20000));
        QVERIFY(!upload.problem().isEmpty());
        QCOMPARE(upload.waiting(), 30);
        QVERIFY(f.server.start());
        QVERIFY(Uploads::sent(upload));
        QCOMPARE(f.onServer(), 2 * f.rows);
        QCOMPARE(
            f.onServer(QStringLiteral("seq = 5 and channel = 1 and voltage = 5 and "
                                      "current = 0.5 and time = '2026-12-09 10:00:05'::timestamp "
                                      "at time zone '%1'")
                           .arg(QString::fromLatin1(QTimeZone::systemTimeZoneId()))),
            1);

        f.startRun(1, started); // from its first point again
        LabUpload again(f.server.address(QStringLiteral("lab")), *f.store);
        QVERIFY(Uploads::sent(again));
        QCOMPARE(f.onServer(), 2 * f.rows);
    }

    // Points the server had not taken when their working table was cleared
    // (a new recording, a record loaded) wait in the file's outbox and go
    // first once it is back, after a restart too; none goes twice.
    void waitingPointsOutliveTheirWorkingTable() {
        Uploads f;
        QVERIFY2(f.ready(), qPrintable(f.server.error()));
        f.startRun(1, QDateTime::currentDateTime());
        f.record(10);
        QVERIFY(f.server.stop());
        {
            LabUpload upload(f.server.address(QStringLiteral("lab")), *f.store);
            QSignalSpy progressed(&upload, &LabUpload::progressed);
            upload.sendNow();
            QVERIFY(progressed.wait(20000));
            QCOMPARE(upload.waiting(), 10);
        }                                 // the program ends
        QVERIFY(f.store->clearWorking()); // and the next one records afresh
        f.startRun(2, QDateTime::currentDateTime());
        f.record(5);
        QVERIFY(f.server.start());
        LabUpload upload(f.server.address(QStringLiteral("lab")), *f.store);
        QCOMPARE(upload.waiting(), 15);
        QVERIFY(Uploads::sent(upload));
        QCOMPARE(f.onServer(QStringLiteral("run = 1")), 2 * 10);
        QCOMPARE(f.onServer(QStringLiteral("run = 2")), 2 * 5);
        QCOMPARE(f.store->outboxCount(), 0);
    }

    // Saved, listed, filtered, loaded, replaced and deleted alike on this
    // computer and in a lab database: a record loaded back exports the very
    // bytes its working table did, with its comments, gaps, charge and
    // events; the lab keeps each point once.
    void recordsKeptAlike_data() {
        columns<bool>("lab");
        row("this computer", false);
        row("a lab database", true);
    }
    void recordsKeptAlike() {
        QFETCH(bool, lab);
        Uploads f;
        std::unique_ptr<RecordArchive> archive;
        if (lab) {
            QVERIFY2(f.ready(), qPrintable(f.server.error()));
            archive = std::make_unique<LabArchive>(f.server.address(QStringLiteral("lab")),
                                                   *f.store, Uploads::source);
        } else {
            archive = std::make_unique<LocalArchive>(*f.store);
        }
        archive->recordingStarted(QDateTime(QDate(2026, 12, 9), QTime(10, 0)));
        f.record(5020); // more than a page of a load
        QVERIFY(
            f.store->setComment(QStringLiteral("2026/12/09 10:00:03"), QStringLiteral("probe")));
        QVERIFY(
            f.store->addEvent(RecordEvent{5, QStringLiteral("2026/12/09 10:00:05"), 1,
                                          QStringLiteral("V"), 12.1, 12, QStringLiteral("off")}));
        const QByteArray recorded = exportCsv(2, f.store->workingRows());

        const std::optional<QString> number = archive->nextRecordNumber();
        QVERIFY2(number, qPrintable(archive->lastError()));
        QVERIFY2(
            archive->saveNew({*number, QStringLiteral("2026/12/09 10:00:00"),
                              QStringLiteral("2026/12/09 11:23:39"), QString() /* none given */,
                              QStringLiteral("0"), QStringLiteral("2")},
                             0),
            qPrintable(archive->lastError()));
        QVERIFY(archive->nextRecordNumber() != number);
        QCOMPARE(archive->records()->size(), 1);
        QCOMPARE(archive->records(RecordFilter::parse("2026-12-09"))->size(), 1);
        QCOMPARE(archive->records(RecordFilter::parse("2026-12-10.."))->size(), 0);
        QCOMPARE(archive->records(RecordFilter::parse("bench-1 rail ..2026-12-09"))->size(),
                 lab ? 1 : 0);
        QCOMPARE(archive->records(RecordFilter::parse("bench-2"))->size(), 0);

        QVERIFY(f.store->clearWorking());
        f.record(3);
        QVERIFY2(archive->loadToWorking(*number), qPrintable(archive->lastError()));
        QCOMPARE(exportCsv(2, f.store->workingRows()), recorded);
        QCOMPARE(f.store->events().size(), 1);
        QCOMPARE(f.store->events().front().action, QStringLiteral("off"));

        QVERIFY2(archive->replace(*number, QStringLiteral("burn-in, unit 7"), 0),
                 qPrintable(archive->lastError()));
        QCOMPARE(archive->record(*number)->comment, QStringLiteral("burn-in, unit 7"));
        QVERIFY(archive->loadToWorking(*number));
        QCOMPARE(exportCsv(2, f.store->workingRows()), recorded);
        if (lab)
            QCOMPARE(f.onServer(), 2 * 5020);

        QVERIFY(archive->deleteRecord(*number));
        QVERIFY(archive->records()->isEmpty());
        QVERIFY(!archive->loadToWorking(*number));
        QVERIFY(!archive->lastError().isEmpty());
    }

    // A bench's run of several supplies is one lab record, whichever
    // supply's window saves it; loaded again, each supply's rows come back
    // into its own table, exported as the same bytes. A record of one
    // supply loads as the asking supply's run alone.
    void aBenchRunIsOneLabRecord() {
        Uploads f;
        QVERIFY2(f.ready(), qPrintable(f.server.error()));
        BenchStore bench(f.data);
        f.store.reset(); // the bench's first supply's tables are these
        RecordStore& first = *bench.store(1);
        RecordStore& second = *bench.store(2);
        const RecordedSupply rail{1, "rail", "PSQ-3323", "20260001", "sim:1", 2};
        const RecordedSupply load{2, "load", "PSQ-3323", "20260002", "sim:2", 1};
        const auto sourceOf = [](const RecordedSupply& s) {
            return [s] {
                return LabArchive::Source{"bench-1", s.name, s.model, s.serial, s.channels};
            };
        };
        const LabAddress address = f.server.address(QStringLiteral("lab"));
        LabArchive one(address, first, sourceOf(rail)), two(address, second, sourceOf(load));
        one.setBench(&bench);
        two.setBench(&bench);
        const QDateTime start(QDate(2026, 12, 9), QTime(10, 0));
        const QString startText = start.toString(QLatin1String(kRecordTimeFormat));
        QVERIFY(setRunSupplies(bench, {rail, load}, startText));
        one.recordingStarted(start);
        two.recordingStarted(start);
        for (int i = 0; i < 40; ++i) {
            SampleRow r;
            r.seqNo = i;
            r.recTime = start.addSecs(i).toString(QLatin1String(kRecordTimeFormat));
            r.volt = {QString::number(12 + i * 0.001, 'f', 3), QStringLiteral("5.00"), {}, {}};
            r.curr = {QStringLiteral("0.500"), QStringLiteral("0.10"), {}, {}};
            QVERIFY(first.appendSample(r));
            if (i >= 30)
                continue; // the load's recording ends first
            r.volt = {QStringLiteral("3.3"), {}, {}, {}};
            r.curr = {QString::number(i * 0.01, 'f', 2), {}, {}, {}};
            QVERIFY(second.appendSample(r));
        }
        QVERIFY(second.setComment(start.addSecs(4).toString(QLatin1String(kRecordTimeFormat)),
                                  QStringLiteral("load step")));
        QVERIFY(second.addEvent(
            RecordEvent{7, startText, 1, QStringLiteral("I"), 0.07, 0.05, QStringLiteral("off")}));
        const QTemporaryDir dir;
        const auto exported = [&] {
            const QString path = dir.filePath(QStringLiteral("run.csv"));
            QString why;
            if (!writeBenchExport(path, exportedSupplies(bench), &why))
                return why.toUtf8();
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray recorded = exported();

        const QString number = *two.nextRecordNumber();
        QVERIFY2(two.saveNew({number, startText, startText, QStringLiteral("bench run"),
                              QStringLiteral("0"), QStringLiteral("0")},
                             0),
                 qPrintable(two.lastError()));
        QCOMPARE(one.records()->front().supply, QStringLiteral("rail + load"));
        QCOMPARE(f.onServer(), 40 * 2 + 30);
        QCOMPARE(f.onServer("supply = 'load'"), 30);

        // A later run of the rail alone; the record loaded from the load's
        // window is the whole run again, and saved again stays so.
        QVERIFY(bench.setSoloRun(rail, start.addSecs(3600).toString(kRecordTimeFormat)) &&
                first.clearWorking());
        QVERIFY2(two.loadToWorking(number), qPrintable(two.lastError()));
        QCOMPARE(exported(), recorded);
        QCOMPARE(second.workingRows().at(4).comment, QStringLiteral("load step"));
        QCOMPARE(second.events().size(), 1);
        QVERIFY2(two.replace(number, QStringLiteral("bench run, again"), 0),
                 qPrintable(two.lastError()));
        QCOMPARE(one.records()->front().supply, QStringLiteral("rail + load"));

        // The load's points alone, saved from its window, load back into
        // its table from the rail's window, the rail's emptied.
        QVERIFY(bench.setSoloRun(load, startText));
        const QString solo = *two.nextRecordNumber();
        QVERIFY(two.saveNew({solo, startText, startText, QStringLiteral("load alone"),
                             QStringLiteral("0"), QStringLiteral("0")},
                            0));
        QCOMPARE(one.records()->front().supply, QStringLiteral("load"));
        QVERIFY(setRunSupplies(bench, {rail, load}, startText));
        QVERIFY2(one.loadToWorking(solo), qPrintable(one.lastError()));
        QCOMPARE(first.workingCount(), 0);
        QCOMPARE(second.workingCount(), 30);
        QCOMPARE(exportedSupplies(bench).size(), std::size_t(1));
        QCOMPARE(f.onServer(), 40 * 2 + 30); // nothing sent twice
    }

    // A bench with the lab database: each supply's points go under its
    // name there, any supply's window saves the whole run, and the status
    // counts what waits of every supply, also of one that joins later.
    void aBenchKeepsItsRecordsInTheLab() {
        PgServer server;
        QVERIFY2(server.error().isEmpty() && server.createDatabase(QStringLiteral("lab")),
                 qPrintable(server.error()));
        BenchFixture b({"rail=sim:PSQ-3323", "load=sim:TRQ-3302"});
        b.bench.setLab(LabRecords::Options{true, server.address(QStringLiteral("lab")), "bench-3"});
        QSignalSpy status(&b.bench, &Bench::labStatusChanged);
        QVERIFY(b.allReady());
        const auto record = [&] {
            for (int i = 0; i < 2; ++i)
                b.bench.session(i).control().setOutput(true);
            QTRY_VERIFY(b.bench.session(0).supply().allMeasured() &&
                        b.bench.session(1).supply().allMeasured());
            QVERIFY(b.bench.startRecording(RecordingEngine::kContinuous, 0, 0));
            QTRY_VERIFY_WITH_TIMEOUT(b.bench.records().store(1)->workingCount() >= 2 &&
                                         b.bench.records().store(2)->workingCount() >= 2,
                                     5000);
            b.bench.stopRecording();
        };
        record();
        QString error;
        const std::optional<QString> number =
            b.bench.session(1).recording()->record().saveAsNew("bench run", 0, &error);
        QVERIFY2(number, qPrintable(error));
        QCOMPARE(b.bench.labs().at(0)->archive().records()->front().supply,
                 QStringLiteral("rail + load"));

        // Two runs with the server away: the first's points wait in the
        // file's outbox, counted once.
        QVERIFY(server.stop());
        record();
        int rows = *b.bench.records().store(1)->workingCount() +
                   *b.bench.records().store(2)->workingCount();
        b.prompter.answers.push_back(Prompter::Answer::Yes); // discard the unsaved run
        record();
        rows += *b.bench.records().store(1)->workingCount() +
                *b.bench.records().store(2)->workingCount();
        for (int i = 0; i < 2; ++i)
            b.bench.labs().at(i)->upload().sendNow();
        QTRY_COMPARE_WITH_TIMEOUT(status.isEmpty() ? QString() : status.back().front().toString(),
                                  QStringLiteral("lab database: %1 points waiting").arg(rows),
                                  20000);
        QCOMPARE(b.bench.labStatus(), status.back().front().toString());
        b.bench.add(std::get<SupplyAddress>(parseSupplyAddress("sim:PSQ-3323")));
        QVERIFY(b.bench.labs().at(2));
        b.bench.setLab(std::nullopt);
        QCOMPARE(status.back().front().toString(), QString());
        QVERIFY(!b.bench.labs().at(2));
    }

    // A stalled server (SIGSTOP) holds only the sender: the recording and
    // the event loop go on, the points wait, the upload goes without waiting
    // for it and a window's question is answered with why in a few seconds;
    // all arrive once it runs again.
    void aStalledServerHoldsNothingUp() {
        Uploads f;
        QVERIFY2(f.ready(), qPrintable(f.server.error()));
        f.startRun(7, QDateTime::currentDateTime());
        auto upload =
            std::make_unique<LabUpload>(f.server.address(QStringLiteral("lab")), *f.store);
        f.record(5);
        QVERIFY(Uploads::sent(*upload));
        QVERIFY(f.server.freeze(true));
        f.record(5);
        upload->sendNow();
        QVERIFY(upload->sending());
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        QTRY_VERIFY(turned); // the loop is free while the batch hangs
        f.record(5);
        QCOMPARE(upload->waiting(), 10);
        upload.reset(); // goes without its answer
        // A window's question waits a few seconds at most and says why.
        QVERIFY(f.server.freeze(false));
        LabArchive archive(f.server.address(QStringLiteral("lab")), *f.store, Uploads::source);
        QCOMPARE(archive.openNow(), std::nullopt);
        QVERIFY(f.server.freeze(true));
        QVERIFY(!archive.nextRecordNumber());
        QVERIFY2(archive.lastError().contains(QStringLiteral("no answer in 5 s")),
                 qPrintable(archive.lastError()));
        QVERIFY(f.server.freeze(false));
        QVERIFY2(archive.nextRecordNumber(), qPrintable(archive.lastError()));
        LabUpload after(f.server.address(QStringLiteral("lab")), *f.store);
        QVERIFY(Uploads::sent(after));
        QCOMPARE(f.onServer(), 2 * 15);

        // A save without an answer that the server makes once it runs again
        // is replaced by the next save, not left as a second record.
        const auto save = [&] {
            const QString number = archive.nextRecordNumber().value_or(QString());
            return archive.saveNew({number, {}, {}, QStringLiteral("run 7"), "0", "0"}, 0)
                       ? number
                       : QString();
        };
        LabDatabase check(f.server.address(QStringLiteral("lab")), QStringLiteral("records"));
        QCOMPARE(check.open(), std::nullopt);
        const auto records = [&] {
            return sqlRows(check.database(), "select number from record order by number");
        };
        const QString number = archive.nextRecordNumber().value_or(QString());
        QVERIFY(f.server.freeze(true));
        QVERIFY(!archive.saveNew({number, {}, {}, QStringLiteral("run 7"), "0", "0"}, 0));
        // Another save meanwhile waits for it, asking the server nothing.
        QVERIFY(!archive.saveNew({"999", {}, {}, QStringLiteral("run 7"), "0", "0"}, 0));
        QVERIFY2(archive.lastError().contains("no answer yet"), qPrintable(archive.lastError()));
        QVERIFY(f.server.freeze(false));
        QTRY_COMPARE_WITH_TIMEOUT(records(), QStringList{number}, 10000);
        const QString again = save();
        QVERIFY2(!again.isEmpty(), qPrintable(archive.lastError()));
        QCOMPARE(records(), QStringList{again});
        const QString next = save(); // another record of the same points stays
        QCOMPARE(records(), (QStringList{again, next}));
    }
};

TRQ_TEST_MAIN(TestLabDatabase)
#include "tst_labdatabase.moc"

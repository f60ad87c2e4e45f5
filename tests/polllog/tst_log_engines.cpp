#include "polllog/tst_log_engines.h"

#include "common/PgCluster.h"
#include "polllog/PollLog.h"

#include <QtTest>

#include <cmath>
#include <latch>
#include <limits>
#include <thread>

using polllog::PollLog;

namespace {

constexpr qint64 kT0 = 1'760'000'000'000;
constexpr qint64 kAll = std::numeric_limits<qint64>::max();

polllog::SensorRow row(int sensor, double fuel, int code) {
    polllog::SensorRow r;
    r.sensor = sensor;
    r.s1 = code <= 0x0F ? 0 : 1;
    r.s2 = 0x13;
    r.values[0] = polllog::Value{fuel, code};
    r.values[2] = polllog::Value{21.25, 0};
    return r;
}

} // namespace

TestLogEngines::TestLogEngines() = default;
TestLogEngines::~TestLogEngines() = default;

void TestLogEngines::initTestCase() {
    // The password as a user gives it: never on a command line.
    qputenv("PGPASSWORD", PgCluster::kPassword);
    m_server = std::make_unique<PgCluster>();
    QVERIFY2(m_server->ready(), qPrintable(m_server->error()));
}

void TestLogEngines::engines() {
    QTest::addColumn<bool>("server");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

QString TestLogEngines::freshLog(const QString& name) {
    QFETCH(bool, server);
    const QString unique = QStringLiteral("%1_%2").arg(name).arg(++m_databases);
    if (!server)
        return m_dir.filePath(unique + QStringLiteral(".sqlite"));
    return m_server->url(m_server->createDatabase(unique));
}

void TestLogEngines::roundTrip_data() {
    engines();
}

// What is recorded reads back the same: values, gaps, fault runs, pages.
void TestLogEngines::roundTrip() {
    const QString path = freshLog(QStringLiteral("round"));
    {
        PollLog log;
        QCOMPARE(log.open(path), QString());
        QCOMPARE(
            log.record({row(1, 10.5, 0), row(2, 20.5, 0x85)}, polllog::PollKind::Combined, kT0),
            QString());
        QCOMPARE(log.record({row(1, 11.5, 0), row(2, 20.5, 0x85)}, polllog::PollKind::PerValue,
                            kT0 + 60000),
                 QString());
        polllog::ExtendedRow e;
        e.sensor = 1;
        e.thermometers[0] = polllog::Value{21.5, 0};
        e.densities[7] = polllog::Value{-200.0, 0xB1};
        QCOMPARE(log.recordExtended({e}, kT0 + 120000), QString());
        polllog::OverviewRow o;
        o.sensor = 2;
        o.version = QStringLiteral("UL-2.0 ; 03.2024");
        o.height = 4000;
        QCOMPARE(log.recordOverview({o}, kT0 + 180000), QString());
        QCOMPARE(log.schemaVersion(), polllog::kSchemaVersion);
    }
    PollLog read;
    QCOMPARE(read.open(path, PollLog::Access::Read), QString());
    QCOMPARE(read.pollCount(), 4);
    QCOMPARE(read.pollCount(polllog::Page::General), 2);
    QCOMPARE(read.sensors(), (std::vector<int>{1, 2}));
    const auto fuel = read.series({1, 2}, polllog::Quantity::Fuel, 0, kAll);
    QCOMPARE(fuel.at(1).size(), std::size_t(2));
    QCOMPARE(fuel.at(1)[0].value, 10.5);
    QCOMPARE(fuel.at(1)[1].value, 11.5);
    QCOMPARE(fuel.at(1)[1].timeMs, kT0 + 60000);
    QVERIFY(std::isnan(fuel.at(2)[0].value));
    QCOMPARE(read.series({1}, polllog::Quantity::Temperature, 0, kAll).at(1)[0].value, 21.25);
    QCOMPARE(read.faultSince(2), std::optional<qint64>(kT0));
    QCOMPARE(read.faultSince(1), std::optional<qint64>());
    std::vector<polllog::LoggedRow> rows;
    QVERIFY(read.forEachRow(0, kAll, std::nullopt,
                            [&](const polllog::LoggedRow& r) { rows.push_back(r); }));
    QCOMPARE(rows.size(), std::size_t(4));
    QCOMPARE(rows[1].row.values[0]->code, 0x85);
    QCOMPARE(rows[2].kind, polllog::PollKind::PerValue);
    std::vector<polllog::LoggedExtendedRow> extended;
    QVERIFY(read.forEachExtendedRow(0, kAll, std::nullopt,
                                    [&](const auto& r) { extended.push_back(r); }));
    QCOMPARE(extended.size(), std::size_t(1));
    QCOMPARE(extended[0].row.densities[7]->code, 0xB1);
    QVERIFY(!extended[0].row.thermometers[1]);
    int overviews = 0;
    QVERIFY(read.forEachOverviewRow(0, kAll, 2, [&](const polllog::LoggedOverviewRow& r) {
        QCOMPARE(r.row.version, QStringLiteral("UL-2.0 ; 03.2024"));
        QCOMPARE(r.row.height, std::optional<int>(4000));
        ++overviews;
    }));
    QCOMPARE(overviews, 1);
    // Read only: nothing to record with.
    QVERIFY(!read.record({row(1, 1, 0)}, polllog::PollKind::Combined, kT0).isEmpty());
}

void TestLogEngines::sitesKeptApart_data() {
    engines();
}

// Two sites in one log: each reads only its own polls; a reader that names
// none of a log of two reads nothing rather than a mix.
void TestLogEngines::sitesKeptApart() {
    const QString path = freshLog(QStringLiteral("apart"));
    {
        PollLog a;
        PollLog b;
        QCOMPARE(a.open(path, PollLog::Access::Record, QStringLiteral("Нефтебаза 3")), QString());
        QCOMPARE(a.record({row(1, 10, 0)}, polllog::PollKind::Combined, kT0), QString());
        QCOMPARE(b.open(path, PollLog::Access::Record, QStringLiteral("АЗС 7")), QString());
        QCOMPARE(b.record({row(1, 70, 0), row(5, 75, 0x85)}, polllog::PollKind::Combined, kT0 + 1),
                 QString());
        QCOMPARE(a.record({row(1, 11, 0)}, polllog::PollKind::Combined, kT0 + 2), QString());
    }
    PollLog read;
    QCOMPARE(read.open(path, PollLog::Access::Read, QStringLiteral("Нефтебаза 3")), QString());
    QCOMPARE(read.siteNames(),
             (std::vector<QString>{QStringLiteral("АЗС 7"), QStringLiteral("Нефтебаза 3")}));
    QCOMPARE(read.pollCount(), 2);
    QCOMPARE(read.sensors(), std::vector<int>{1});
    const auto fuel = read.series({1}, polllog::Quantity::Fuel, 0, kAll);
    QCOMPARE(fuel.at(1).size(), std::size_t(2));
    QCOMPARE(fuel.at(1)[1].value, 11.0);
    QCOMPARE(read.open(path, PollLog::Access::Read, QStringLiteral("АЗС 7")), QString());
    QCOMPARE(read.sensors(), (std::vector<int>{1, 5}));
    QCOMPARE(read.faultSince(5), std::optional<qint64>(kT0 + 1));
    QCOMPARE(read.open(path, PollLog::Access::Read), QString());
    QCOMPARE(read.pollCount(), 0);
    QCOMPARE(read.open(path, PollLog::Access::Read, QStringLiteral("нет такого")), QString());
    QCOMPARE(read.pollCount(), 0);
}

void TestLogEngines::writersStartingTogether_data() {
    engines();
}

// A watcher's sites start at once, each with a connection of its own: the
// one that makes the log and those that find it half made all record.
void TestLogEngines::writersStartingTogether() {
    const QString path = freshLog(QStringLiteral("together"));
    constexpr int kWriters = 32;
    std::vector<QString> said(kWriters);
    std::latch opened(kWriters);
    {
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                PollLog log;
                said[i] = log.open(path, PollLog::Access::Record, QStringLiteral("site %1").arg(i));
                // Their first polls come together.
                opened.arrive_and_wait();
                if (said[i].isEmpty())
                    said[i] = log.record({row(1, i, 0)}, polllog::PollKind::Combined, kT0 + i);
            });
        for (std::thread& t : writers)
            t.join();
    }
    for (int i = 0; i < kWriters; ++i)
        QVERIFY2(said[i].isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(i).arg(said[i])));
    PollLog read;
    QCOMPARE(read.open(path, PollLog::Access::Read, QStringLiteral("site 7")), QString());
    QCOMPARE(read.siteNames().size(), std::size_t(kWriters));
    QCOMPARE(read.pollCount(), 1);
}

void TestLogEngines::secondWriterRefused_data() {
    engines();
}

// One writer per site: a second is refused while the first lives, and
// takes over once it is gone; another site is no conflict.
void TestLogEngines::secondWriterRefused() {
    const QString path = freshLog(QStringLiteral("writers"));
    const QString site = QStringLiteral("Нефтебаза 3");
    PollLog first;
    QCOMPARE(first.open(path, PollLog::Access::Record, site), QString());
    QCOMPARE(first.record({row(1, 10, 0)}, polllog::PollKind::Combined, kT0), QString());
    PollLog second;
    QCOMPARE(second.open(path, PollLog::Access::Record, site),
             first.path() + QStringLiteral(": объект \"Нефтебаза 3\" уже записывает другой "
                                           "наблюдатель"));
    QCOMPARE(second.fault(), app::FileFault::Busy);
    QVERIFY(!second.isOpen());
    PollLog other;
    QCOMPARE(other.open(path, PollLog::Access::Record, QStringLiteral("АЗС 7")), QString());
    // Readers are never refused.
    PollLog reader;
    QCOMPARE(reader.open(path, PollLog::Access::Read, site), QString());
    QCOMPARE(reader.pollCount(), 1);
    first.close();
    QCOMPARE(second.open(path, PollLog::Access::Record, site), QString());
    QCOMPARE(second.record({row(1, 12, 0)}, polllog::PollKind::Combined, kT0 + 1), QString());
}

void TestLogEngines::serverAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("fault");
    const QString port = QString::number(m_server ? m_server->port() : 0);
    QTest::newRow("password in the address")
        << "postgresql://orvant:secret@127.0.0.1:" + port + "/postgres"
        << "postgresql://orvant@127.0.0.1:" + port +
               "/postgres: пароль в адресе не принимается — его берут из ~/.pgpass или PGPASSWORD"
        << int(app::FileFault::Broken);
    QTest::newRow("no database") << QStringLiteral("postgresql://orvant@127.0.0.1:5")
                                 << "postgresql://orvant@127.0.0.1:5: нужен адрес вида "
                                    "postgresql://USER@HOST:PORT/DB"
                                 << int(app::FileFault::Broken);
    QTest::newRow("wrong user") << "postgresql://nobody@127.0.0.1:" + port + "/postgres"
                                << "postgresql://nobody@127.0.0.1:" + port +
                                       "/postgres: НЕТ ДОСТУПА (пароль берётся из ~/.pgpass или "
                                       "PGPASSWORD)"
                                << int(app::FileFault::NoAccess);
    QTest::newRow("missing database")
        << "postgresql://orvant@127.0.0.1:" + port + "/nosuch"
        << "postgresql://orvant@127.0.0.1:" + port + "/nosuch: НЕТ ТАКОЙ БАЗЫ ДАННЫХ"
        << int(app::FileFault::Missing);
}

// Addresses that lead nowhere: said in the engineer's words, never with a
// password.
void TestLogEngines::serverAddresses() {
    QFETCH(QString, address);
    QFETCH(QString, said);
    QFETCH(int, fault);
    PollLog log;
    QCOMPARE(log.open(address), said);
    QCOMPARE(int(log.fault()), fault);
    QVERIFY(!log.isOpen());
    QVERIFY(!said.contains(QStringLiteral("secret")));
    // A database of other tables is not taken over.
    const QString other = m_server->createDatabase(QStringLiteral("other_%1").arg(++m_databases));
    QVERIFY(m_server->exec(other, QStringLiteral("CREATE TABLE polls(x INTEGER)")));
    QCOMPARE(log.open(m_server->url(other)),
             m_server->url(other) + QStringLiteral(": НЕ ЖУРНАЛ ОПРОСА"));
}

// The server stopped while a site is recorded: the poll meanwhile is
// reported lost, the first poll after it is back is recorded on a new
// connection, with the site still this writer's.
void TestLogEngines::serverRestartedWhileRecording() {
    const QString path = m_server->url(m_server->createDatabase(QStringLiteral("restart")));
    PollLog log;
    const QString site = QStringLiteral("Нефтебаза 3");
    QCOMPARE(log.open(path, PollLog::Access::Record, site), QString());
    QCOMPARE(log.record({row(1, 10, 0)}, polllog::PollKind::Combined, kT0), QString());
    QVERIFY(m_server->stop());
    const QString lost = log.record({row(1, 11, 0)}, polllog::PollKind::Combined, kT0 + 1);
    QVERIFY2(lost.startsWith(log.path() + QStringLiteral(": НЕТ СВЯЗИ С СЕРВЕРОМ БАЗЫ ДАННЫХ")),
             qPrintable(lost));
    QVERIFY(m_server->start());
    QCOMPARE(log.record({row(1, 12, 0)}, polllog::PollKind::Combined, kT0 + 2), QString());
    PollLog second;
    QCOMPARE(second.open(path, PollLog::Access::Record, site).isEmpty(), false);
    QCOMPARE(second.fault(), app::FileFault::Busy);
    PollLog read;
    QCOMPARE(read.open(path, PollLog::Access::Read, site), QString());
    const auto fuel = read.series({1}, polllog::Quantity::Fuel, 0, kAll);
    QCOMPARE(fuel.at(1).size(), std::size_t(2));
    QCOMPARE(fuel.at(1)[1].value, 12.0);
}

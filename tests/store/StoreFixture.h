#pragma once

#include "CreateBase.h"
#include "Session.h"
#include "Table.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A fresh data folder with the six empty tables and an open session on it, whose errors that
// cannot be thrown go to `sink` (qWarning without one).
struct StoreFixture
{
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/base");
    orvex::Session session;

    explicit StoreFixture(orvex::TableErrorSink sink = {})
    {
        session.setErrorSink(std::move(sink));
        orvex::createBase(dir);
        session.open();
    }

    std::unique_ptr<orvex::Table> open(const QString& fileName, const QString& folder = {})
    {
        auto t = std::make_unique<orvex::Table>(session);
        t->setDatabaseName(folder.isEmpty() ? dir : folder);
        t->setTableName(fileName);
        t->Open();
        return t;
    }
};

// Collects what a session's tables report while it lives; the session has no sink after.
struct SinkCapture
{
    QStringList messages;
    orvex::Session& session;

    explicit SinkCapture(orvex::Session& s)
        : session(s)
    {
        session.setErrorSink([this](const QString& m) { messages << m; });
    }
    ~SinkCapture() { session.setErrorSink({}); }
    SinkCapture(const SinkCapture&) = delete;
    SinkCapture& operator=(const SinkCapture&) = delete;
};

// Records the events of a table in the order they fire.
struct EventLog
{
    QStringList events;

    explicit EventLog(orvex::Table& t)
    {
        QObject::connect(&t, &orvex::Table::afterInsert, [this] { events << "insert"; });
        QObject::connect(&t, &orvex::Table::afterPost, [this] { events << "post"; });
        QObject::connect(&t, &orvex::Table::afterScroll, [this] { events << "scroll"; });
    }
    QStringList take() { return std::exchange(events, {}); }
};

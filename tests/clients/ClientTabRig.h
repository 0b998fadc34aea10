#pragma once

#include "ScriptedDialogs.h"
#include "StoreFixture.h"
#include "clients/ClientEditable.h"
#include "clients/ClientFind.h"
#include "clients/FlowGrid.h"
#include "clients/PastDatePermission.h"
#include "clients/ui/ClientTab.h"
#include "measure/MeasurementStore.h"

#include <QObject>

#include <memory>

// What the client tab's tests share: a fresh base, its client table, the live store, scripted
// dialogs, the models the terminal hands the tab, and the tab itself shown offscreen. A test
// class derives from it, builds the tab in init() and drops it in cleanup(), in that order.
class ClientTabRig : public QObject
{
protected:
    std::unique_ptr<StoreFixture> f;
    std::unique_ptr<orvex::Table> clients;
    std::unique_ptr<orvex::MeasurementStore> store;
    orvex::PastDatePermission pastDates;
    orvex::ClientEditable recordEditable;
    std::unique_ptr<orvex::test::ScriptedDialogs> dialogs;
    std::unique_ptr<orvex::FlowGrid> flow;
    std::unique_ptr<orvex::ClientFind> find;
    std::unique_ptr<orvex::ClientTab> tab;

    void buildTab(int height)
    {
        f = std::make_unique<StoreFixture>();
        clients = f->open("ot_klient.DB");
        store = std::make_unique<orvex::MeasurementStore>();
        dialogs = std::make_unique<orvex::test::ScriptedDialogs>();
        flow = std::make_unique<orvex::FlowGrid>();
        find = std::make_unique<orvex::ClientFind>(*clients);
        tab = std::make_unique<orvex::ClientTab>(
            *clients, *store, pastDates, *dialogs, *flow, *find, recordEditable);
        tab->resize(787, height);
        tab->show();
    }
    // The tab before what it shows, the table before its base.
    void dropTab()
    {
        tab.reset();
        find.reset();
        flow.reset();
        dialogs.reset();
        clients.reset();
        f.reset();
    }
};

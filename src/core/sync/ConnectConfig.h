#pragma once
// The connection values handed from the connection dialog (or the command line) to the connection
// test and the synchronisation, copied by value.
#include <QString>

struct TDBConnectConfig {
    QString Server;
    int Port = 0;
    QString DBName;
    QString UserName;
    QString Pass;
};

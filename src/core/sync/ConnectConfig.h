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
    // Seconds the connect may take, and a connection test's reads of the login's few bytes: what a
    // silent server costs before it counts as failed. Tests shorten it.
    int ConnectTimeout = 10;
};

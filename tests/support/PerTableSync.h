#pragma once
// The synchronisation as it was done table by table, kept as the reference the run's rows are
// compared with: a column query and a transaction per table, and every row looked up in the file
// with plain statements before it is updated or inserted.
#include "sync/ConnectConfig.h"

#include <QString>

// Writes the tables of `config`'s database (views left out) into the comment file `file`. Fails
// the calling test on any error.
void PerTableSync(const TDBConnectConfig& config, const QString& file);

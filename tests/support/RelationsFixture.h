#pragma once
// A small shop for the relation tests: customers ← orders ← order_lines → products, with a
// declared key (order_lines.order_id), a user relation (order_lines.product_code) and an inferred
// link (orders.customer_id).
#include <QString>

QString MakeRelationsShop(const QString& dir, const QString& name);

// A file whose whole-database diagram takes Graphviz a long time: `tables` tables t0001… with an
// id key and `columns` plain columns, and `relations` declared keys tangled across all of them.
QString MakeTangledSchema(const QString& dir, const QString& name, int tables, int columns, int relations);

// Two subject areas without declared keys: sys_user, sys_dept, sys_role and pms_product,
// pms_brand, pms_sku, beside a table `notes` of no area; the links are inferred from the names.
QString MakePrefixedSchema(const QString& dir, const QString& name);

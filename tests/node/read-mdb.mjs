// Reads an Access database with mdb-reader and prints, as JSON, its ordinary
// tables and the columns (name, type, size) and rows of one table; a missing
// value is null.  Usage: node read-mdb.mjs FILE TABLE [PASSWORD]
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, table, password] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file), password ? { password } : {});
const t = reader.getTable(table);
const columns = t.getColumns().map((c) => ({ name: c.name, type: c.type, size: c.size }));
const rows = t.getData().map((r) => columns.map((c) => r[c.name]));
console.log(JSON.stringify({ tables: reader.getTableNames(), columns, rows }));

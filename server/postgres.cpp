// The table on a PostgreSQL server (libpq): the same calls as the SQLite file, each a
// transaction on one connection, every statement prepared once per connection.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "server/server.h"

namespace {

// Made in one transaction under a lock of the database's own, so that servers starting
// together on a new database make it once (the lock's key is the bytes of "MDSCORES").
constexpr char Schema[] =
    "SELECT pg_advisory_xact_lock(5567666587895481683);"
    "CREATE TABLE IF NOT EXISTS games ("
    "  id TEXT COLLATE \"C\" PRIMARY KEY,"
    "  score INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  received BIGINT NOT NULL,"
    "  journal BYTEA NOT NULL);"
    "CREATE INDEX IF NOT EXISTS games_order ON games (score DESC, received, id)";

struct PreparedStatement {
    const char* name;
    const char* text;
    int values;
};

// Ranks count the entries ahead in the table's order.
constexpr PreparedStatement Statements[] = {
    {"insert", "INSERT INTO games (id, score, name, received, journal) VALUES ($1, $2, $3, $4, $5) "
               "ON CONFLICT (id) DO NOTHING", 5},
    {"entry", "SELECT score, name, received FROM games WHERE id = $1", 1},
    {"rank", "SELECT COUNT(*) + 1 FROM games WHERE score > $1 OR (score = $1 AND (received < $2 "
             "OR (received = $2 AND id < $3)))", 3},
    {"table", "SELECT id, score, name, received FROM games ORDER BY score DESC, received, id "
              "LIMIT $1 OFFSET $2", 2},
    {"journal", "SELECT journal FROM games WHERE id = $1", 1},
};

struct PostgresRecord {
    std::mutex lock;
    PGconn* connection = nullptr;
};

PostgresRecord Postgres;

// The server's message, first line only.
bool Failed(const char* doing) {
    std::string message = PQerrorMessage(Postgres.connection);
    message = message.substr(0, message.find('\n'));
    std::fprintf(stderr, "marrowdale-scores: the PostgreSQL database %s: %s\n", doing, message.c_str());
    return false;
}

// A result that frees itself.
struct Result {
    PGresult* result;
    explicit Result(PGresult* from) : result(from) {}
    ~Result() { PQclear(result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool Is(ExecStatusType status) const { return PQresultStatus(result) == status; }
    std::string Text(int row, int column) const {
        return std::string(PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column)));
    }
    int64_t Number(int row, int column) const { return std::strtoll(PQgetvalue(result, row, column), nullptr, 10); }
};

bool Command(const char* text, const char* doing) {
    Result done(PQexec(Postgres.connection, text));
    return done.Is(PGRES_COMMAND_OK) || Failed(doing);
}

// Runs a prepared statement with text values (and one binary value, the journal, when given);
// rows come back as text, or the journal's bytes as they are.
PGresult* RunPrepared(const char* name, std::initializer_list<std::string> texts,
                      const std::string* journal = nullptr, int resultFormat = 0) {
    const char* values[5];
    int lengths[5] = {};
    int formats[5] = {};
    int count = 0;
    for (const std::string& text : texts) values[count++] = text.c_str();
    if (journal) {
        values[count] = journal->data();
        lengths[count] = static_cast<int>(journal->size());
        formats[count++] = 1;
    }
    return PQexecPrepared(Postgres.connection, name, count, values, lengths, formats, resultFormat);
}

bool Prepare() {
    for (const PreparedStatement& statement : Statements) {
        Result prepared(PQprepare(Postgres.connection, statement.name, statement.text, statement.values, nullptr));
        if (!prepared.Is(PGRES_COMMAND_OK)) return Failed("cannot prepare its statements");
    }
    return true;
}

// A connection lost since the last call is made again once, with its statements.
bool Connected() {
    if (PQstatus(Postgres.connection) == CONNECTION_OK) return true;
    PQreset(Postgres.connection);
    return (PQstatus(Postgres.connection) == CONNECTION_OK || Failed("cannot be reached")) && Prepare();
}

bool ReadEntry(const std::string& id, TableEntry* entry, bool* found) {
    Result row(RunPrepared("entry", {id}));
    if (!row.Is(PGRES_TUPLES_OK)) return Failed("cannot look up a game");
    *found = PQntuples(row.result) == 1;
    if (!*found) return true;
    *entry = TableEntry{0, static_cast<int32_t>(row.Number(0, 0)), row.Text(0, 1), row.Number(0, 2), id};
    Result rank(RunPrepared("rank", {std::to_string(entry->score), std::to_string(entry->when), id}));
    if (!rank.Is(PGRES_TUPLES_OK) || PQntuples(rank.result) != 1) return Failed("cannot rank a game");
    entry->rank = rank.Number(0, 0);
    return true;
}

bool FindEntry(const std::string& id, TableEntry* entry, bool* found) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    return Connected() && ReadEntry(id, entry, found);
}

bool AddEntry(const std::string& id, const std::string& journal, int32_t score,
              const std::string& name, int64_t when, TableEntry* entry, bool* added) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected() || !Command("BEGIN", "cannot start a transaction")) return false;
    Result insert(RunPrepared("insert", {id, std::to_string(score), name, std::to_string(when)}, &journal));
    bool found = false;
    bool done = insert.Is(PGRES_COMMAND_OK) || Failed("cannot store a game");
    *added = done && std::string(PQcmdTuples(insert.result)) == "1";
    done = done && ReadEntry(id, entry, &found) && found && Command("COMMIT", "cannot commit a game");
    if (!done) Command("ROLLBACK", "cannot roll back");
    return done;
}

bool ReadTable(int64_t offset, int64_t limit, std::vector<TableEntry>* entries) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected()) return false;
    Result rows(RunPrepared("table", {std::to_string(limit), std::to_string(offset)}));
    if (!rows.Is(PGRES_TUPLES_OK)) return Failed("cannot read the table");
    entries->clear();
    for (int i = 0; i < PQntuples(rows.result); ++i) {
        entries->push_back({offset + i + 1, static_cast<int32_t>(rows.Number(i, 1)), rows.Text(i, 2),
                            rows.Number(i, 3), rows.Text(i, 0)});
    }
    return true;
}

bool ReadJournal(const std::string& id, std::string* bytes, bool* found) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected()) return false;
    Result row(RunPrepared("journal", {id}, nullptr, 1));
    if (!row.Is(PGRES_TUPLES_OK)) return Failed("cannot read a journal");
    *found = PQntuples(row.result) == 1;
    if (*found) *bytes = row.Text(0, 0);
    return true;
}

bool Healthy() {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected()) return false;
    Result probe(PQexec(Postgres.connection, "SELECT 1 FROM games LIMIT 1"));
    return probe.Is(PGRES_TUPLES_OK) || Failed("cannot be read");
}

void ClosePostgres() {
    PQfinish(Postgres.connection);
    Postgres.connection = nullptr;
}

constexpr ScoreStore PostgresStore{.find = FindEntry, .add = AddEntry, .table = ReadTable,
                                   .journal = ReadJournal, .healthy = Healthy, .close = ClosePostgres};

}  // namespace

// The address as libpq reads it (postgresql://USER:PASSWORD@HOST:PORT/DATABASE?...); never
// repeated in a message, since it may hold a password.
const ScoreStore* OpenPostgresStore(const std::string& address) {
    Postgres.connection = PQconnectdb(address.c_str());
    // "already exists, skipping" and the like are no news.
    PQsetNoticeProcessor(Postgres.connection, [](void*, const char*) {}, nullptr);
    bool ready = (PQstatus(Postgres.connection) == CONNECTION_OK || Failed("cannot be reached")) &&
                 Command(Schema, "cannot be set up") && Prepare();
    if (ready) return &PostgresStore;
    ClosePostgres();
    return nullptr;
}

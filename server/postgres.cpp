// The table on a PostgreSQL server (libpq): the same calls as the SQLite file, each a
// transaction on one connection, every statement prepared once per connection.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "server/server.h"

namespace {

// Challenges expired longer ago than this are forgotten: their tokens are then unknown.
constexpr int64_t ForgetChallengeSeconds = 24 * 60 * 60;

// The first version's table, then the columns added since (play: the play's identity, none
// for entries stored before it was known; arrival: the order games came in, an earlier
// version's entries numbered in the order they lie in). Made in one transaction under a lock
// of the database's own, so that servers starting together on a new database make it once
// (the lock's key is the bytes of "MDSCORES").
constexpr char Schema[] =
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(5567666587895481683);"
    "CREATE TABLE IF NOT EXISTS games ("
    "  id TEXT COLLATE \"C\" PRIMARY KEY,"
    "  score INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  received BIGINT NOT NULL,"
    "  journal BYTEA NOT NULL);"
    "ALTER TABLE games ADD COLUMN IF NOT EXISTS play TEXT COLLATE \"C\","
    "  ADD COLUMN IF NOT EXISTS version TEXT NOT NULL DEFAULT '',"
    "  ADD COLUMN IF NOT EXISTS challenge INTEGER NOT NULL DEFAULT 0,"
    "  ADD COLUMN IF NOT EXISTS hidden INTEGER NOT NULL DEFAULT 0;"
    "DO $$ BEGIN"
    "  IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema()"
    "                 AND table_name = 'games' AND column_name = 'arrival') THEN"
    "    ALTER TABLE games ADD COLUMN arrival BIGSERIAL;"
    "  END IF;"
    "END $$;"
    "CREATE INDEX IF NOT EXISTS games_order ON games (score DESC, received, id);"
    "CREATE UNIQUE INDEX IF NOT EXISTS games_play ON games (play);"
    "CREATE TABLE IF NOT EXISTS challenges ("
    "  token TEXT COLLATE \"C\" PRIMARY KEY,"
    "  tick BIGINT NOT NULL,"
    "  expires BIGINT NOT NULL,"
    "  used INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS challenges_expiry ON challenges (expires);"
    "COMMIT";

struct PreparedStatement {
    const char* name;
    const char* text;
    int values;
};

// An entry is listed unless hidden, and ($N = 1) unless not played on a challenge; ranks count
// the listed entries ahead in the table's order. The journal, a binary value, comes last.
constexpr PreparedStatement Statements[] = {
    {"insert", "INSERT INTO games (id, score, name, received, play, version, challenge, journal) "
               "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (id) DO NOTHING", 8},
    {"entry", "SELECT score, name, received, arrival, version, challenge, hidden FROM games WHERE id = $1", 1},
    {"play", "SELECT id FROM games WHERE play = $1", 1},
    {"rank", "SELECT COUNT(*) + 1 FROM games WHERE hidden = 0 AND challenge >= $4 AND (score > $1 OR "
             "(score = $1 AND (received < $2 OR (received = $2 AND arrival < $3))))", 4},
    {"table", "SELECT id, score, name, received, version, challenge FROM games WHERE hidden = 0 AND "
              "challenge >= $3 ORDER BY score DESC, received, arrival LIMIT $1 OFFSET $2", 3},
    {"journal", "SELECT journal FROM games WHERE id = $1", 1},
    {"challenge", "SELECT tick, expires, used FROM challenges WHERE token = $1 FOR UPDATE", 1},
    {"use", "UPDATE challenges SET used = 1 WHERE token = $1", 1},
    {"forget", "DELETE FROM challenges WHERE expires < $1", 1},
    {"open", "SELECT COUNT(*) FROM challenges WHERE used = 0 AND expires >= $1", 1},
    {"challenge-new", "INSERT INTO challenges (token, tick, expires) VALUES ($1, $2, $3)", 3},
    {"hide", "UPDATE games SET hidden = $2 WHERE id = $1", 2},
    {"unplayed", "SELECT id FROM games WHERE play IS NULL AND hidden = 0 ORDER BY arrival", 0},
    {"play-set", "UPDATE games SET play = $2 WHERE id = $1", 2},
    {"supersede", "UPDATE games SET play = NULL, hidden = 1 WHERE id = $1", 1},
    {"arrival", "SELECT received, arrival FROM games WHERE id = $1", 1},
};

struct PostgresRecord {
    std::mutex lock;
    PGconn* connection = nullptr;
    bool challengesOnly = false;
};

PostgresRecord Postgres;

// The least "challenge" of an entry listed: 1 when only games played on a challenge are.
std::string ListedChallenges() { return std::to_string(Postgres.challengesOnly ? 1 : 0); }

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
    bool Rows() const { return Is(PGRES_TUPLES_OK); }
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
    const char* values[8];
    int lengths[8] = {};
    int formats[8] = {};
    int count = 0;
    for (const std::string& text : texts) values[count++] = text.c_str();
    if (journal) {
        values[count] = journal->data();
        lengths[count] = static_cast<int>(journal->size());
        formats[count++] = 1;
    }
    return PQexecPrepared(Postgres.connection, name, count, values, lengths, formats, resultFormat);
}

// Runs a prepared statement that returns no rows.
bool RunCommand(const char* name, std::initializer_list<std::string> texts, const char* doing) {
    Result done(RunPrepared(name, texts));
    return done.Is(PGRES_COMMAND_OK) || Failed(doing);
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

// Runs body in a transaction, committed when it succeeds and rolled back when not.
template <typename Body>
bool InTransaction(Body body) {
    if (!Connected() || !Command("BEGIN", "cannot start a transaction")) return false;
    bool done = body() && Command("COMMIT", "cannot commit");
    if (!done) Command("ROLLBACK", "cannot roll back");
    return done;
}

// The entry of id with its rank among those listed (0 when it is not).
bool ReadEntry(const std::string& id, TableEntry* entry, bool* found) {
    Result row(RunPrepared("entry", {id}));
    if (!row.Rows()) return Failed("cannot look up a game");
    *found = PQntuples(row.result) == 1;
    if (!*found) return true;
    *entry = TableEntry{0, static_cast<int32_t>(row.Number(0, 0)), row.Text(0, 1), row.Number(0, 2), id,
                        row.Text(0, 4), row.Number(0, 5) != 0, row.Number(0, 6) != 0};
    if (entry->hidden || (Postgres.challengesOnly && !entry->challenge)) return true;
    Result rank(RunPrepared("rank", {std::to_string(entry->score), std::to_string(entry->when), row.Text(0, 3),
                                     ListedChallenges()}));
    if (!rank.Rows() || PQntuples(rank.result) != 1) return Failed("cannot rank a game");
    entry->rank = rank.Number(0, 0);
    return true;
}

// The first column of the row a statement with one value returns, if there is one.
bool ReadText(const char* name, const std::string& value, std::string* text, bool* found, const char* doing) {
    Result row(RunPrepared(name, {value}));
    if (!row.Rows()) return Failed(doing);
    *found = PQntuples(row.result) == 1;
    if (*found) *text = row.Text(0, 0);
    return true;
}

bool FindEntry(const std::string& id, TableEntry* entry, bool* found) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    return Connected() && ReadEntry(id, entry, found);
}

// Whether the game may claim its challenge (held until the transaction ends): Added when it may.
bool CheckChallenge(const NewEntry& game, int64_t now, Stored* stored) {
    Result row(RunPrepared("challenge", {game.challenge}));
    if (!row.Rows()) return Failed("cannot look up a challenge");
    if (PQntuples(row.result) == 0) {
        *stored = Stored::ChallengeUnknown;
    } else if (row.Number(0, 1) < now) {
        *stored = Stored::ChallengeExpired;
    } else if (row.Number(0, 2) != 0) {
        *stored = Stored::ChallengeUsed;
    } else {
        *stored = row.Number(0, 0) == game.seed ? Stored::Added : Stored::ChallengeElsewhere;
    }
    return true;
}

// Inside the transaction: the entry that holds the game's play already, or the challenge
// refused, or the game stored and its challenge claimed.
bool AddInTransaction(const NewEntry& game, int64_t now, TableEntry* entry, Stored* stored) {
    std::string holder;
    bool found = false;
    if (!ReadText("play", game.play, &holder, &found, "cannot look up a play")) return false;
    if (found) {
        *stored = Stored::Had;
        return ReadEntry(holder, entry, &found) && found;
    }
    *stored = Stored::Added;
    if (!game.challenge.empty()) {
        if (!CheckChallenge(game, now, stored)) return false;
        if (*stored != Stored::Added) return true;
    }
    Result insert(RunPrepared("insert", {game.id, std::to_string(game.score), game.name, std::to_string(game.when),
                                         game.play, game.version, game.challenge.empty() ? "0" : "1"},
                              &game.journal));
    if (!insert.Is(PGRES_COMMAND_OK)) return Failed("cannot store a game");
    *stored = std::string(PQcmdTuples(insert.result)) == "1" ? Stored::Added : Stored::Had;
    if (*stored == Stored::Added && !game.challenge.empty() &&
        !RunCommand("use", {game.challenge}, "cannot claim a challenge")) {
        return false;
    }
    return ReadEntry(game.id, entry, &found) && found;
}

bool AddEntry(const NewEntry& game, int64_t now, TableEntry* entry, Stored* stored) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    return InTransaction([&] { return AddInTransaction(game, now, entry, stored); });
}

bool ReadTable(int64_t offset, int64_t limit, std::vector<TableEntry>* entries) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected()) return false;
    Result rows(RunPrepared("table", {std::to_string(limit), std::to_string(offset), ListedChallenges()}));
    if (!rows.Rows()) return Failed("cannot read the table");
    entries->clear();
    for (int i = 0; i < PQntuples(rows.result); ++i) {
        entries->push_back({offset + i + 1, static_cast<int32_t>(rows.Number(i, 1)), rows.Text(i, 2),
                            rows.Number(i, 3), rows.Text(i, 0), rows.Text(i, 4), rows.Number(i, 5) != 0, false});
    }
    return true;
}

bool ReadJournal(const std::string& id, std::string* bytes, bool* found) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected()) return false;
    Result row(RunPrepared("journal", {id}, nullptr, 1));
    if (!row.Rows()) return Failed("cannot read a journal");
    *found = PQntuples(row.result) == 1;
    if (*found) *bytes = row.Text(0, 0);
    return true;
}

// In one transaction: the long expired forgotten, the open ones counted, the new one stored.
bool StoreChallenge(const std::string& token, uint32_t tick, int64_t expires, int64_t now, bool* stored) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    return InTransaction([&] {
        if (!RunCommand("forget", {std::to_string(now - ForgetChallengeSeconds)}, "cannot forget challenges")) {
            return false;
        }
        Result open(RunPrepared("open", {std::to_string(now)}));
        if (!open.Rows() || PQntuples(open.result) != 1) return Failed("cannot count challenges");
        *stored = open.Number(0, 0) < MostOpenChallenges;
        return !*stored || RunCommand("challenge-new", {token, std::to_string(tick), std::to_string(expires)},
                                      "cannot store a challenge");
    });
}

bool HideEntry(const std::string& id, bool hidden, bool* found) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected()) return false;
    Result done(RunPrepared("hide", {id, hidden ? "1" : "0"}));
    if (!done.Is(PGRES_COMMAND_OK)) return Failed("cannot take an entry off the table");
    *found = std::string(PQcmdTuples(done.result)) == "1";
    return true;
}

bool ReadUnplayed(std::vector<std::string>* ids) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected()) return false;
    Result rows(RunPrepared("unplayed", {}));
    if (!rows.Rows()) return Failed("cannot read the table");
    ids->clear();
    for (int i = 0; i < PQntuples(rows.result); ++i) ids->push_back(rows.Text(i, 0));
    return true;
}

// Whether the entry id came before the entry other, in the table's order of ties.
bool CameEarlier(const std::string& id, const std::string& other, bool* earlier) {
    Result first(RunPrepared("arrival", {id}));
    Result second(RunPrepared("arrival", {other}));
    if (!first.Rows() || !second.Rows() || PQntuples(first.result) != 1 || PQntuples(second.result) != 1) {
        return Failed("cannot look up a game");
    }
    *earlier = first.Number(0, 0) < second.Number(0, 0) ||
               (first.Number(0, 0) == second.Number(0, 0) && first.Number(0, 1) < second.Number(0, 1));
    return true;
}

bool SetEntryPlay(const std::string& id, const std::string& play, std::string* hidden) {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    return InTransaction([&] {
        std::string holder;
        bool found = false, earlier = true;
        if (!ReadText("play", play, &holder, &found, "cannot look up a play")) return false;
        if (found && !CameEarlier(id, holder, &earlier)) return false;
        hidden->clear();
        if (found) *hidden = earlier ? holder : id;
        if (!hidden->empty() && !RunCommand("supersede", {*hidden}, "cannot take an entry off the table")) {
            return false;
        }
        return *hidden == id || RunCommand("play-set", {id, play}, "cannot store a play");
    });
}

bool Healthy() {
    std::lock_guard<std::mutex> hold(Postgres.lock);
    if (!Connected()) return false;
    Result probe(PQexec(Postgres.connection, "SELECT 1 FROM games LIMIT 1"));
    return probe.Rows() || Failed("cannot be read");
}

void ClosePostgres() {
    PQfinish(Postgres.connection);
    Postgres.connection = nullptr;
}

constexpr ScoreStore PostgresStore{.find = FindEntry, .add = AddEntry, .table = ReadTable,
                                   .journal = ReadJournal, .healthy = Healthy, .challenge = StoreChallenge,
                                   .hide = HideEntry, .unplayed = ReadUnplayed, .setPlay = SetEntryPlay,
                                   .close = ClosePostgres};

}  // namespace

// The address as libpq reads it (postgresql://USER:PASSWORD@HOST:PORT/DATABASE?...); never
// repeated in a message, since it may hold a password.
const ScoreStore* OpenPostgresStore(const std::string& address, bool challengesOnly) {
    Postgres.connection = PQconnectdb(address.c_str());
    Postgres.challengesOnly = challengesOnly;
    // "already exists, skipping" and the like are no news.
    PQsetNoticeProcessor(Postgres.connection, [](void*, const char*) {}, nullptr);
    bool ready = (PQstatus(Postgres.connection) == CONNECTION_OK || Failed("cannot be reached")) &&
                 Command(Schema, "cannot be set up") && Prepare();
    if (ready) return &PostgresStore;
    ClosePostgres();
    return nullptr;
}

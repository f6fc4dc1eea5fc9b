#pragma once

// An SQLite file system for tests, made the default one by installFailingVfs(): every open, write,
// truncate, sync and delete of a database or journal file is counted by the FailingLayer in place (when
// one is, see LayerScope) as Op::Open, Write, Truncate, Sync and Remove, so that one failure loop or crash
// test numbers the record files' operations and the store's alike. A failing operation returns the error
// SQLite would get from the system, with the layer's errno as the system's reason; a short write writes
// half its bytes first.
namespace testsupport {

void installFailingVfs();

}  // namespace testsupport

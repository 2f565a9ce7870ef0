#pragma once

#include "core/storage/TreeFiler.h"

// A tree shaped like a real data file: the root's settings, global tasks and statuses, and 50
// projects sharing `activities` activity nodes, each activity with the keys the model writes
// (hexadecimal id, start and end times, description, task, price, status, user, invoice and
// the flag-like ordinals). Deterministic: the same count gives the same tree.
void BuildBenchTree(TTreeFilerNode& root, int activities);

/*
 * Declares copying between two open files, with flags choosing what goes along.
 */
#pragma once

struct copyfile_state;

extern const unsigned COPYFILE_DATA;
extern const unsigned COPYFILE_STAT;

int fcopyfile(int, int, copyfile_state*, unsigned);

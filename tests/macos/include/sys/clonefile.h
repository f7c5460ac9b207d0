/*
 * Declares cloning an open file under a name in a folder.
 */
#pragma once

int fclonefileat(int, int, const char*, unsigned);

// The game's own state, as game/main.cpp defines it, for tests that run the
// game on the software back-end and look inside. Its main is renamed there.
#pragma once

int vossamir_main();

extern int movX, movY, score;
extern char scoreText[10];
extern int randPosX, randPosY, bRandPosX, bRandPosY;

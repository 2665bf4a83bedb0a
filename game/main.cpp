/*******************************************************************************************
*
*   Vossamir - click the blue block, avoid the red one
*
*   A click in the blue block's hit window scores a point, a click in the red one's
*   resets the score; either way both blocks jump to new random places.
*
********************************************************************************************/

#include "raylib.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

//------------------------------------------------------------------------------------
// Game state
//------------------------------------------------------------------------------------
int movX = 0;
int movY = 0;
int score = 0;
char scoreText[10] = { 0 };
int randPosX = 650;
int randPosY = 300;
int bRandPosX = 400;
int bRandPosY = 400;

//------------------------------------------------------------------------------------
// Target block: a hit scores a point and moves both blocks
//------------------------------------------------------------------------------------
void block(void)
{
    if (IsMouseButtonPressed(0) &&
        movX >= randPosX - 49 && movX <= randPosX + 49 &&
        movY >= randPosY - 49 && movY <= randPosY + 49)
    {
        randPosX = rand() % 1231;
        randPosY = rand() % 671;
        bRandPosX = rand() % 1231;
        bRandPosY = rand() % 671;
        score = score + 1;
    }

    DrawRectangle(randPosX, randPosY, 50, 50, Color{ 0, 121, 241, 255 });
}

//------------------------------------------------------------------------------------
// Trap block: a hit resets the score and moves both blocks
//------------------------------------------------------------------------------------
void badBlock(void)
{
    if (IsMouseButtonPressed(0) &&
        movX >= bRandPosX - 49 && movX <= bRandPosX + 49 &&
        movY >= bRandPosY - 49 && movY <= bRandPosY + 49)
    {
        bRandPosX = rand() % 1231;
        bRandPosY = rand() % 671;
        randPosX = rand() % 1231;
        randPosY = rand() % 671;
        score = 0;
    }

    DrawRectangle(bRandPosX, bRandPosY, 50, 50, Color{ 230, 41, 55, 255 });
}

//------------------------------------------------------------------------------------
// Program main entry point
//------------------------------------------------------------------------------------
int main(void)
{
    InitWindow(1280, 720, "Vossamir");
    if (!IsWindowReady()) return 1;     // no window: say so in the exit status

    SetTargetFPS(60);
    srand((unsigned int)time(NULL));    // seeded once, so every hit moves the blocks

    while (!WindowShouldClose())
    {
        snprintf(scoreText, 10, "%d", score);
        movX = GetMouseX();
        movY = GetMouseY();

        BeginDrawing();

            ClearBackground(Color{ 245, 245, 245, 255 });

            block();
            badBlock();

            DrawText("Score =", 540, 50, 40, Color{ 0, 0, 0, 255 });
            DrawText(scoreText, 710, 50, 40, Color{ 0, 0, 0, 255 });

        EndDrawing();
    }

    CloseWindow();

    return 0;
}

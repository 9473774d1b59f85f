// audio/music_sdl.cpp: the soundtrack on SDL2_mixer, playing in the background.
#include <SDL.h>
#include <SDL_mixer.h>

#include "audio/music.h"

void start_music()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return;
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0)
        return;
    Mix_Music* music = Mix_LoadMUS("music.mp3");
    if (!music)
        return;
    // 0 loops: the whole file once. Mixing runs on SDL's audio thread, so this returns at once.
    Mix_PlayMusic(music, 0);
}

#!/usr/bin/env bash
# tests/e2e/capture_fixture.sh: makes a small show in a folder: a tower and a city cloud, a logo
# and a few seconds of music. Usage: capture_fixture.sh FOLDER [POINTS_PER_CLOUD] [MUSIC_SECONDS]
set -euo pipefail
folder="$1"
points="${2:-2000}"
music_seconds="${3:-3}"
mkdir -p "$folder"
cd "$folder"

# A cloud file: 8 free bytes, u32 count, u32 offset of the first point (16 here), then 16-byte
# points: x, y, z as little-endian floats, red, green, blue and a spare byte. The points come
# from a fixed linear congruential sequence, so every run writes the same bytes.
write_cloud() {  # file count x0 x1 y0 y1 z0 z1
  perl -e '
    my ($file, $count, @box) = @ARGV;
    open(my $out, ">:raw", $file) or die "$file: $!";
    print $out "KORVANFX", pack("V V", $count, 16);
    my $state = 12345;
    sub next_unit { $state = ($state * 1103515245 + 12345) % 2147483648; return $state / 2147483648; }
    for (1 .. $count) {
      my @at = map { $box[2 * $_] + ($box[2 * $_ + 1] - $box[2 * $_]) * next_unit() } 0 .. 2;
      my @colour = map { int(64 + 191 * next_unit()) } 0 .. 2;
      print $out pack("f< f< f< C C C C", @at, @colour, 0);
    }
    close($out) or die "$file: $!";
  ' "$@"
}
write_cloud tower.bin "$points" -0.6 0.6 -0.5 2.5 1.4 2.6
write_cloud tokyo.bin "$points" -10 10 -0.2 1.5 -10 10

# A logo whose opaque part is a disc on a transparent square.
convert -size 48x48 xc:none -fill white -draw "circle 24,24 24,4" PNG32:logo.png

sox -q -n -r 44100 -c 2 music.wav synth "$music_seconds" sine 440 vol 0.5
lame --quiet music.wav music.mp3
rm music.wav

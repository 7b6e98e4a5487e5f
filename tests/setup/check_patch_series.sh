#!/usr/bin/env bash
# The patch set's reader and applier of scripts/setup/10-juce-and-sdks.sh
# (listed_patches, apply_patches), run on a scratch patch folder and a tiny tree:
# every line of patches/series is read, the last one without a newline too; a
# missing, repeated or unlisted patch stops the setup; a patch applies only where
# it says, not at an offset. Then the patch README, which must describe the
# listed patches in the order of series. No network, no root.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d /tmp/tilvar-patch-series.XXXXXX)"
trap 'rm -rf "$work"' EXIT

fail_check() {
    echo "FAIL: $*" >&2
    exit 1
}

export TILVAR_DEPS_DIR="$work/deps"
source "$repo_root/scripts/setup/10-juce-and-sdks.sh"
patches_dir="$work/patches"

# A folder of patches: its series text, then the patch files in it.
patch_folder() { # series-text file...
    rm -rf "$patches_dir"
    mkdir -p "$patches_dir"
    printf '%b' "$1" > "$patches_dir/series"
    shift
    local file
    for file in "$@"; do
        echo "--- a/f" > "$patches_dir/$file"
    done
}

# A step must stop the setup with a message that says why.
expect_refusal() { # what message-part command...
    local what="$1" part="$2"
    shift 2
    if ( "$@" ) > "$work/out" 2> "$work/err"; then
        fail_check "$what: accepted ($(cat "$work/out"))"
    fi
    grep -qF -- "$part" "$work/err" || fail_check "$what: refused without saying \"$part\": $(cat "$work/err")"
}

# --- The series reader.
patch_folder '# comment\njuce-a.patch\n\nfst-b.patch\njuce-c.patch' juce-a.patch fst-b.patch juce-c.patch
listed="$(listed_patches juce- 2> "$work/err" | xargs -n1 basename | paste -sd ' ' -)" \
    || fail_check "a series whose last line has no newline was refused: $(cat "$work/err")"
[ "$listed" = "juce-a.patch juce-c.patch" ] || fail_check "a series whose last line has no newline: read '$listed'"

patch_folder 'juce-a.patch\njuce-gone.patch\n' juce-a.patch
expect_refusal "a listed patch that is missing" "lists juce-gone.patch, which is not in" listed_patches juce-

patch_folder 'juce-a.patch\nfst-b.patch\njuce-a.patch\n' juce-a.patch fst-b.patch
expect_refusal "a patch listed twice" "lists juce-a.patch twice" listed_patches fst-

patch_folder 'juce-a.patch\n' juce-a.patch juce-unlisted.patch
expect_refusal "a patch that is not listed" "juce-unlisted.patch is not listed" listed_patches juce-

# --- The applier, on a file of ten numbered lines.
tree() { # lines-before-the-ten
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    { printf '%b' "$1"; seq 1 10; } > "$work/tree/f"
}
cat > "$work/five.patch" << 'EOF'
--- a/f
+++ b/f
@@ -3,5 +3,5 @@
 3
 4
-5
+five
 6
 7
EOF

tree ''
( apply_patches "$work/tree" "the tree" "$work/five.patch" ) > "$work/out" 2> "$work/err" \
    || fail_check "a patch that fits exactly was refused: $(cat "$work/err")"
[ "$(sed -n 5p "$work/tree/f")" = five ] || fail_check "the exact patch did not change line 5"

tree 'new first line\nnew second line\n'
expect_refusal "a patch whose hunk matches two lines further down" \
    "five.patch applies to the tree only at an offset (Hunk #1 succeeded at 5 (offset 2 lines)" \
    apply_patches "$work/tree" "the tree" "$work/five.patch"

tree ''
sed -i 's/^4$/four/' "$work/tree/f"
expect_refusal "a patch whose context does not match" "five.patch does not apply to the tree" \
    apply_patches "$work/tree" "the tree" "$work/five.patch"

# --- The patch README describes the patches of series, in the order of series.
real="$repo_root/scripts/setup/patches"
in_series="$(grep -v -e '^#' -e '^$' "$real/series")"
in_readme="$(sed -n 's/^- `\([^`]*\.patch\)`:.*/\1/p' "$real/README.md")"
[ "$in_readme" = "$in_series" ] \
    || fail_check "the patch README's entries differ from series:$(diff <(echo "$in_series") <(echo "$in_readme") || true)"

echo "The series reader reads every line and refuses missing, repeated and unlisted patches;" \
     "a patch applies exactly or not at all; the README follows series."

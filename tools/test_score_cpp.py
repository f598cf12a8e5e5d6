#!/usr/bin/env python3
"""Tests of the CPP scorer: its reading forms, its reader of the format, its pairing of outputs.

    python3 tools/test_score_cpp.py
"""

import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # keep tools/ free of __pycache__
sys.path.insert(0, str(Path(__file__).resolve().parent))

import score_cpp  # noqa: E402

# Three sentences: the mark after Latin letters and a space, after digits, and on a character
# the converters cannot read.
FIXTURE_SENT = "Mr 张▁了▁解。\n1990年▁长▁大\n𪡏▁𪡏▁。\n"
FIXTURE_LB = "liao3\nzhang3\nli4\n"


class ReadingFormTest(unittest.TestCase):
    def test_every_written_form_comes_to_one(self):
        cases = [
            ("tone mark", "hǎo", "hao3"),
            ("tone number", "hao3", "hao3"),
            ("capital lowered", "Bei3", "bei3"),
            ("ü with a tone mark", "lǜ", "lv4"),
            ("ü as v", "lv4", "lv4"),
            ("ü as u:", "lu:4", "lv4"),
            ("üe marked", "nüè", "nue4"),
            ("üe as u:e", "nu:e4", "nue4"),
            ("üe as ve", "nve4", "nue4"),
            ("u after j stays u", "jū", "ju1"),
            ("neutral without a digit", "de", "de5"),
            ("neutral as 5", "de5", "de5"),
            ("neutral as 0", "de0", "de5"),
            ("a mark and a digit", "hǎo3", None),
            ("empty", "", None),
        ]
        for tag, written, expected in cases:
            with self.subTest(tag):
                self.assertEqual(score_cpp.canonical(written), expected)

    def test_only_a_neutral_tone_for_a_full_tone_is_forgiven(self):
        cases = [
            ("same", "le5", "le5", (True, True)),
            ("neutral for a full tone", "xi5", "xi4", (False, True)),
            ("full tone for a neutral", "xi4", "xi5", (False, False)),
            ("other full tone", "xi1", "xi4", (False, False)),
            ("neutral of other letters", "le5", "liao3", (False, False)),
            ("unconverted", "", "le5", (False, False)),
            ("misaligned", None, "le5", (False, False)),
        ]
        for tag, have, want, expected in cases:
            with self.subTest(tag):
                self.assertEqual(score_cpp.right(have, want), expected)


class FormatTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sent = Path(self.folder.name) / "set.sent"
        self.lb = self.sent.with_suffix(".lb")

    def tearDown(self):
        self.folder.cleanup()

    def read(self, sentences, labels):
        self.sent.write_text(sentences, encoding="utf-8")
        self.lb.write_text(labels, encoding="utf-8")
        return score_cpp.read_cpp(self.sent)

    def test_the_marks_go_and_the_marked_character_is_found(self):
        cases = self.read(FIXTURE_SENT, FIXTURE_LB)
        self.assertEqual([(s, s[at], want) for _, s, at, want in cases],
                         [("Mr 张了解。", "了", "liao3"), ("1990年长大", "长", "zhang3"), ("𪡏𪡏。", "𪡏", "li4")])

    def test_outputs_are_scored_at_the_marked_character(self):
        cases = self.read(FIXTURE_SENT, FIXTURE_LB)
        outputs = [
            ("right, tone numbers",
             "Mr  张(zhang1)  了(liao3)  解(jie3) 。\n1990 年(nian2)  长(zhang3)  大(da4) \n𪡏 𪡏(li4) 。",
             3, 3, [], []),
            ("right, tone marks; the marked character unconverted beside a converted one",
             "Mr  张(zhāng)  了(liǎo)  解(jiě) 。\n1990 年(nián)  长(zhǎng)  大(dà) \n 𪡏(lì) 𪡏。",
             2, 2, [3], []),
            ("a neutral tone for a full tone, a wrong reading, nothing converted",
             "Mr  张(zhang1)  了(liao)  解(jie3) 。\n1990 年(nian2)  长(chang2)  大(da4) \n𪡏𪡏。",
             0, 1, [2, 3], []),
            ("a line that does not follow its sentence, a missing line",
             "Mr 张了解。\n1990年长(zhang3)大", 0, 0, [1, 2, 3], [2, 3]),
        ]
        for tag, output, strict, lenient, wrong, misaligned in outputs:
            with self.subTest(tag):
                result = score_cpp.score(cases, output)
                self.assertEqual((result["strict"], result["lenient"]), (strict, lenient))
                self.assertEqual([error[0] for error in result["errors"]], wrong)
                self.assertEqual(result["misaligned"], misaligned)

    def test_malformed_data_is_refused_with_its_line(self):
        cases = [
            ("fewer labels", "▁了▁\n▁长▁\n", "le5\n", "2 sentences"),
            ("two characters marked", "好▁了解▁。\n", "le5\n", "set.sent:1"),
            ("one mark", "好▁了。\n", "le5\n", "set.sent:1"),
            ("a mark on a non-Han character", "好▁,▁\n", "le5\n", "set.sent:1"),
            ("a label without its tone", "▁了▁\n", "le\n", "set.lb:1"),
            ("a label with tone marks", "▁了▁\n", "liǎo\n", "set.lb:1"),
        ]
        for tag, sentences, labels, message in cases:
            with self.subTest(tag):
                with self.assertRaisesRegex(ValueError, message):
                    self.read(sentences, labels)

    def test_the_committed_halves_are_well_formed(self):
        for path in score_cpp.SETS_DEFAULT:
            with self.subTest(path.name):
                self.assertTrue(score_cpp.read_cpp(path))


if __name__ == "__main__":
    unittest.main()

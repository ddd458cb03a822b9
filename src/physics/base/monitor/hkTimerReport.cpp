// The analyzer's text reports: totals, per-frame bars, summaries and details.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "physics/base/monitor/hkTimerStreamAnalyzer.h"
#include "physics/base/stream/hkOstream.h"
#include "physics/base/string/hkTextString.h"

namespace {

using Node = hkTimerStreamAnalyzer::Node;

// Text already past the position is left as it is, so an overlong cell pushes the later ones to
// the right instead of being cut.
void padTo(hkTextString& line, int position)
{
    while (line.getLength() < position) {
        line += " ";
    }
}

// The attribute lets the compiler check the arguments against the format. GCC does not accept it
// in this position on a definition, so it needs a declaration of its own.
void appendFormat(hkTextString& line, const char* format, ...) __attribute__((format(__printf__, 2, 3)));
void appendFormat(hkTextString& line, const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    const int r = std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    // Text over 511 characters arrives cut to fit buf and its terminator; a negative result is a
    // formatting error and adds nothing.
    if (r >= 0) {
        line += static_cast<const char*>(buf);
    }
}

// Widest name cell in the subtree: the name, its indent and 8 characters for the count behind it.
// With an indent of 2, a five-letter name at depth 2 needs 5 + 4 + 8 = 17. Children of a collapsed
// node are skipped by the same test as in printRow, so hidden rows do not widen the table.
int widestName(const Node* node, int depth, const hkTimerStreamAnalyzer::TreeTableOptions& options)
{
    int widest = int(std::strlen(node->name)) + depth * options.indentPerLevel + 8;
    if (!options.showCursor || node->isExpanded() || depth == 0) {
        for (const Node* c : node->children) {
            const int w = widestName(c, depth + 1, options);
            widest = w > widest ? w : widest;
        }
    }
    return widest;
}

void printRow(const Node* node, int depth, int numThreads, int numSpus, hkOstream& os,
              const hkTimerStreamAnalyzer::TreeTableOptions& o)
{
    if (depth > 0) {
        // A node holds eight columns, so threads and SPUs beyond the eighth are not shown.
        const int columns = numThreads + numSpus > 8 ? 8 : numThreads + numSpus;
        hkTextString line;
        if (o.showCursor) {
            line += hkTextString(node == o.cursorNode ? &o.cursorChar : " ", 1);
        }
        for (int i = 0; i < o.indentPerLevel * (depth - 1); ++i) {
            line += " ";
        }
        if (o.showCursor) {
            const char mark = node->children.isEmpty() ? ' ' : (node->isExpanded() ? o.expandedChar : o.cursorChar);
            line += hkTextString(&mark, 1);
        }
        int countSum = 0;
        for (int k = 0; k < columns; ++k) {
            countSum += node->count[k];
        }
        appendFormat(line, "%s (%i) ", node->name, countSum);
        // Deeper rows shift their value columns right by columnShiftPerLevel per level; rows at
        // depth 1 line up with the header.
        const int shift = o.columnShiftPerLevel * (depth - 1) + o.firstColumnWidth;
        float threadValue = 0, spuValue = 0;
        int threadCount = 0, spuCount = 0;
        for (int k = 0; k < columns; ++k) {
            padTo(line, o.columnWidth * k + shift);
            appendFormat(line, "%-6.3f (%i)", double(node->value[k]), int(node->count[k]));
            // Thread columns come first and SPU columns after them, the order in which writeReport
            // builds its trees.
            if (k < numThreads) {
                threadValue += node->value[k];
                threadCount += node->count[k];
            } else {
                spuValue += node->value[k];
                spuCount += node->count[k];
            }
        }
        int next = columns;
        if (numThreads > 1) {
            padTo(line, o.columnWidth * next++ + shift);
            // The time is averaged over the threads, including those where the timer did not run,
            // while the count is the plain sum: 3.0 and 0.0 on two threads show 1.500.
            appendFormat(line, "%-6.3f (%i)", double(threadValue / float(numThreads)), threadCount);
        }
        if (numSpus > 1) {
            padTo(line, o.columnWidth * next + shift);
            appendFormat(line, "%-6.3f (%i)", double(spuValue / float(numSpus)), spuCount);
        }
        os << line << "\n";
    }
    if (!o.showCursor || depth == 0 || node->isExpanded()) {
        for (const Node* c : node->children) {
            printRow(c, depth + 1, numThreads, numSpus, os, o);
        }
    }
}

// The sum of column 0 over the frame's children named like the per-frame top timer (the first
// child when none is), and the last of their names.
float frameTotal(Node* frame, const char* rootNodeName, const char** lastName)
{
    // lastName is set to the node's own name pointer, not a copy, and stays "Unknown" only when no
    // child is found.
    float total = 0;
    *lastName = "Unknown";
    for (Node* n = hkTimerStreamAnalyzer::findChild(rootNodeName, frame, 1); n;
         n = hkTimerStreamAnalyzer::nextSiblingNamed(n, rootNodeName, frame)) {
        total += n->value[0];
        *lastName = n->name;
    }
    return total;
}

} // namespace

// Prints a line per node, indented by tabs, with a value for each column that has a count. The
// node passed at depth 0 gets no line itself, only its descendants do. factor scales both values
// and counts.
void hkTimerStreamAnalyzer::printTree(hkOstream& os, const Node* node, int depth, float factor)
{
    if (depth > 0) {
        for (int i = 0; i < depth - 1; ++i) {
            os << "\t";
        }
        int max = 0, columns = 0;
        for (int i = 0; i < 8; ++i) {
            max = node->count[i] > max ? node->count[i] : max;
            columns += node->count[i] != 0;
        }
        if (max <= 1) {
            os.format("%-12s    ", node->name);
        } else if (factor == 1.0f) {
            // With a factor of exactly 1 the count is whole; otherwise it is an average, so 30
            // calls times 0.1 show as 3.0.
            os.format("%-12s(%i) ", node->name, max);
        } else {
            os.format("%-12s(%4.1f) ", node->name, double(float(max) * factor));
        }
        if (columns == 0) {
            os.format("%4.3f\n", 0.0);
        } else {
            int printed = 0;
            for (int i = 0; i < 8; ++i) {
                if (node->count[i] == 0) {
                    continue;
                }
                float v = node->value[i] * factor;
                // A column with fewer samples is scaled up to the highest count to make the
                // columns comparable: a value of 4 from 2 samples, beside a column with 6, prints
                // as 12. Zero counts were skipped above, so the divisor is not 0.
                if (node->count[i] < max) {
                    v = v * float(max) / float(node->count[i]);
                }
                os.format(++printed == columns ? "%4.3f\n" : "%4.3f: ", double(v));
            }
        }
    }
    for (const Node* c : node->children) {
        printTree(os, c, depth + 1, factor);
    }
}

void hkTimerStreamAnalyzer::printTreeTable(const Node* root, int numThreads, int numSpus, hkOstream& os,
                                           TreeTableOptions& options)
{
    // Must come before the header and the rows, since both place their columns from this width. It
    // is stored in the caller's options and replaces what was set there.
    options.firstColumnWidth = widestName(root, 0, options);
    hkTextString header("Timer Name");
    if (numThreads > 1 || numSpus > 0) {
        for (int t = 0; t < numThreads; ++t) {
            padTo(header, options.columnWidth * t + options.firstColumnWidth);
            appendFormat(header, "Thread %d", t);
        }
        for (int s = 0; s < numSpus; ++s) {
            padTo(header, options.columnWidth * (numThreads + s) + options.firstColumnWidth);
            appendFormat(header, "Spu %d", s);
        }
        int next = numThreads + numSpus;
        if (numThreads > 1) {
            padTo(header, options.columnWidth * next++ + options.firstColumnWidth);
            header += "Average Cpu";
        }
        if (numSpus > 1) {
            padTo(header, options.columnWidth * next + options.firstColumnWidth);
            header += "Average Spu";
        }
    }
    os << header << "\n\n";
    printRow(root, 0, numThreads, numSpus, os, options);
}

void hkTimerStreamAnalyzer::writeReport(hkOstream& os, int reportFlags) const
{
    os.format("Rudar version: %s\n", "Rudar-5.5.0-r1");
    const int numTrees = m_numThreads + m_numSpus;
    hkArray<Node*> trees;
    // These trees are owned here until the end of the function. Index t is thread t, and from
    // m_numThreads on it is an SPU.
    for (int t = 0; t < numTrees; ++t) {
        trees.pushBack(buildThreadTree(t, 0));
    }

    // The total and per-frame sections exist only for a single tree; with more, their two flags
    // print nothing.
    if (numTrees == 1) {
        Node* tree = trees[0];
        Node* sum = Node::create(nullptr, "Sum", NODE_DIRECTORY);
        for (const Node* frame : tree->children) {
            addTrees(sum, frame);
        }
        const int frames = tree->children.getSize();
        // The frames are folded into one sum, and this factor turns it into an average frame: 50
        // frames give 0.02. Without frames, 1 avoids dividing by zero.
        const float factor = frames > 0 ? 1.0f / float(frames) : 1.0f;
        float frameTime = 0;
        for (Node* n = findChild(m_rootNodeName, sum, 1); n; n = nextSiblingNamed(n, m_rootNodeName, sum)) {
            frameTime += n->value[0] * factor;
        }
        // frameTime is the divisor for the bars below, so an average that is missing or not
        // positive is replaced.
        if (frameTime <= 0 || sum->children.isEmpty()) {
            frameTime = 1000;
        }
        if (reportFlags & REPORT_TOTAL) {
            os << "\n\n"
               << "*********************************\n"
               << "********** Total Times    *******\n"
               << "*********************************\n"
               << "Timers are added together\n";
            printTree(os, sum, 0, factor);
        }
        Node::destroy(sum);
        if (reportFlags & REPORT_PER_FRAME) {
            os << "\n\n"
               << "*********************************\n"
               << "********** Per Frame Time *******\n"
               << "*********************************\n"
               << "Ascii Art all frames overview\n";
            for (int i = 0; i < frames; ++i) {
                Node* frame = tree->children[i];
                if (frame->children.isEmpty()) {
                    continue;
                }
                const char* name;
                const float total = frameTotal(frame, m_rootNodeName, &name);
                // A frame of average length puts its mark at column 20; one twice as long would
                // reach 40 and is held at 39, the last column of the field.
                int bar = int(total * 20.0f / frameTime);
                bar = bar < 0 ? 0 : (bar > 39 ? 39 : bar);
                char line[64];
                int n = 0, column = 0;
                if (bar > 4) {
                    // column counts screen columns, with a tab taken as four, while n counts
                    // characters. A bar of 11 becomes two tabs, three spaces and the mark, which
                    // reaches 12, then seven tabs up to 40.
                    for (int k = 0; k < (bar - 1) / 4; ++k) {
                        line[n++] = '\t';
                        column += 4;
                    }
                }
                while (column < bar) {
                    line[n++] = ' ';
                    ++column;
                }
                line[n++] = '#';
                ++column;
                while (column % 4 != 0) {
                    line[n++] = ' ';
                    ++column;
                }
                while (column < 40) {
                    line[n++] = '\t';
                    column += 4;
                }
                line[n] = 0;
                os << static_cast<const char*>(line);
                os.format("%i %-12s %f\n", i, name, double(total));
            }
        }
    }

    // Thread 0 sets how many frames the sections below cover; the other trees are checked per
    // frame, as they may hold fewer.
    const int firstFrames = numTrees > 0 ? trees[0]->children.getSize() : 0;
    if (reportFlags & REPORT_SUMMARY) {
        if (numTrees > 1) {
            for (int f = 0; f < firstFrames; ++f) {
                os << "\n"
                   << "****************************************\n";
                os.format("****** Summary Frame:%i ******\n", f);
                os << "****************************************\n";
                hkArray<Node*> roots;
                for (int t = 0; t < numTrees; ++t) {
                    // Made even when the thread lacks this frame, so that roots[t] still belongs
                    // to thread t.
                    Node* r = Node::create(nullptr, "", NODE_DIRECTORY);
                    if (f < trees[t]->children.getSize()) {
                        addTrees(r, trees[t]->children[f]);
                    }
                    roots.pushBack(r);
                }
                // The other threads are blended into roots[0], with t as the column number. There
                // are eight columns, so trees from index 8 on do not appear in the table.
                for (int t = 1; t < numTrees && t < 8; ++t) {
                    blendColumn(roots[0], roots[t], t, 0, 0.0f);
                }
                // Made anew for each frame, because printTreeTable writes its column width into
                // the options.
                TreeTableOptions options;
                printTreeTable(roots[0], m_numThreads, m_numSpus, os, options);
                for (Node* r : roots) {
                    Node::destroy(r);
                }
            }
        } else {
            for (int f = 0; f < firstFrames; ++f) {
                for (int t = 0; t < numTrees; ++t) {
                    if (f >= trees[t]->children.getSize()) {
                        continue;
                    }
                    const Node* frame = trees[t]->children[f];
                    Node* sum = Node::create(nullptr, "Sum", NODE_DIRECTORY);
                    addTrees(sum, frame);
                    os << "\n"
                       << "****************************************\n";
                    os.format("****** Summary Frame:%i Thread:%i ******\n", f, t);
                    os << "****************************************\n";
                    os.format("%s\n", frame->name);
                    printTree(os, sum, 0, 1.0f);
                    Node::destroy(sum);
                }
            }
        }
    }

    if (reportFlags & REPORT_DETAILS) {
        for (int f = 0; f < firstFrames; ++f) {
            for (int j = 0; j < numTrees; ++j) {
                if (f >= trees[j]->children.getSize()) {
                    continue;
                }
                const Node* frame = trees[j]->children[f];
                os << "\n\n"
                   << "***************************************\n";
                if (j < m_numThreads) {
                    os.format("***** Details Frame-%i Thread:%i ******\n", f, j);
                } else {
                    // SPUs are numbered from 0 again: with 4 threads, tree 5 is Spu 1.
                    os.format("***** Details Frame-%i Spu:%i ******\n", f, j - m_numThreads);
                }
                os << "***************************************\n";
                os.format("%s\n", frame->name);
                printTree(os, frame, 0, 1.0f);
            }
        }
    }

    // Comes last because the frame pointers used by the sections above lead into these trees.
    for (Node* t : trees) {
        Node::destroy(t);
    }
}

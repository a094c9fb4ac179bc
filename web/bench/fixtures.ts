// Inputs of the page benchmarks: an agent reply of about 20 KB and feed item lists.
import type { Item, Question } from '../src/feed';

const SECTION = (n: number) => `## Step ${n}: build the ${n % 2 ? 'castle keep' : 'market square'}

The agent placed **${n * 3} parts** and _grouped_ them under \`Workspace.Castle${n}\`. See the
[placement guide](https://create.example.com/docs/parts?section=${n}) and www.example.com/notes/${n}
for details, or write to builder@example.com.

- Walls: ${n * 4} segments, each 12 studs high
- Towers:
  1. North tower with a spiral stair
  2. South tower with a bell
- [x] Gate and portcullis
- [ ] Moat (waiting for water tools)

| Part | Count | Material | Anchored |
|:-----|------:|----------|:--------:|
| Wall | ${n * 4} | Slate | yes |
| Tower | 2 | Cobblestone | yes |
| Banner | ${n + 1} | Fabric | no |

\`\`\`lua
local castle = Instance.new("Model")
castle.Name = "Castle${n}"
for i = 1, ${n * 4} do
  local wall = Instance.new("Part")
  wall.Size = Vector3.new(12, 12, 2)
  wall.Parent = castle
end
castle.Parent = workspace
\`\`\`

> [!TIP]
> Anchor the walls before you press Play, or they fall over.

The bridge rises at $30^\\circ$ and costs about $5 of credits.${n % 3 === 0 ? ' A note on scale[^s' + n + '].\n\n[^s' + n + ']: One stud is about 28 cm.' : ''}

`;

export function agentReply(minLength = 20_000): string {
  let text = '# Castle build report\n\n';
  for (let n = 1; text.length < minLength; n++) text += SECTION(n);
  return text;
}

const style: Question = { id: 'art_style', question: 'Which look?', options: ['Blocky (Recommended)', 'Low poly'] };

/** A conversation of `count` items in turns of user, thinking, steps, replies, cards, notes and done. */
export function feedItems(count: number): Item[] {
  const items: Item[] = [];
  let at = 1_700_000_000;
  for (let turn = 0; items.length < count; turn++) {
    const turnId = `turn-${turn}`;
    items.push({ t: 'user', text: turn % 5 === 1 ? 'Blocky' : `Build part ${turn}`, at: (at += 30) });
    items.push({ t: 'thinking', active: false });
    for (let s = 0; s < 3; s++) items.push({ t: 'step', text: `Placing group ${s}`, at: (at += 20) });
    items.push({ t: 'agent', text: `Placed the parts of step ${turn}.`, at: (at += 5), turnId, seq: items.length });
    if (turn % 5 === 0) items.push({ t: 'question', requestId: `req-${turn}`, questions: [style], at: (at += 1) });
    items.push({ t: 'step', text: 'Checking in Studio', at: (at += turn % 7 === 0 ? 700 : 10) });
    items.push({ t: 'agent', text: 'All set.', at: (at += 3), turnId });
    if (turn % 9 === 4) items.push({ t: 'note', text: 'Stopped. Work already finished in Studio stays there.' });
    items.push({ t: 'done', at: (at += 2) });
  }
  // A passing note lasts only until the next event, so a real list holds at most one, at its end.
  const list = items.slice(0, count - 1);
  list.push({ t: 'note', text: 'Saving the place…', transient: true });
  return list;
}

/** The feed of a conversation: `count` events in turns of a request, thinking, plan steps, a streamed reply and its end. */
export function feedEvents(count: number): Record<string, unknown>[] {
  const events: Record<string, unknown>[] = [];
  let at = 1_700_000_000;
  for (let turn = 0; events.length < count; turn++) {
    const turnId = `turn-${turn}`;
    const push = (event: Record<string, unknown>) => events.push({ seq: events.length + 1, at: (at += 3), ...event });
    push({ kind: 'user', text: `Build part ${turn} of the castle`, job_id: `job-${turn}` });
    push({ kind: 'thinking', status: 'active' });
    for (let s = 0; s < 3; s++) push({ kind: 'plan', text: `Placing group ${s} of part ${turn}` });
    push({ kind: 'thinking', status: 'done' });
    for (let d = 0; d < 4; d++) push({ kind: 'text', text: `Placed **${d + 1} walls** of part ${turn}. `, turn_id: turnId });
    if (turn % 10 === 0) push({ kind: 'project', project: { name: 'castle_siege', status: 'active' } });
    push({ kind: 'done' });
    push({ kind: 'turn', status: 'completed', job_id: `job-${turn}` });
  }
  return events.slice(0, count);
}

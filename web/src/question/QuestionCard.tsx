// The agent's questions as a compact form: one question open at a time, recommended options
// marked, optional preview pictures, the user's own words, drafts kept across restarts, and the
// answers sent as one message. Once answered it folds into a one-line summary.
import { useMemo, useState } from 'preact/hooks';
import type { QuestionCardSlotProps, ZoomPicture } from '../conversation/blocks';
import { usePicture, usePictures, type PictureStore } from '../conversation/pictures';
import type { TimerScope } from '../app/timers';
import type { BlockOf, Question, AnswerRecord, OptionPreview } from '../feed/types';
import { hasOptionPreviews, optionsOf, parseOption, previewImagePath } from '../feed/options';
import { isStyleQuestion, optionNeedsUploads } from '../feed/uploads';
import { IssueCallout } from '../studio-panel/UploadIssue';
import type { UploadIssue } from '../studio-panel/model';
import { Icon } from '../ui/Icon';
import { answerSoFar, isMultiple, isOptionBlocked, isRequired, isTextBlocked, questionSuffix, stepsLeftText, type CardIssue } from './answers';
import { sentAnswers } from './storage';
import { answeredSummary } from './summary';
import { useAnswerDraft } from './useAnswerDraft';
import './question.css';

export type QuestionBlock = Pick<BlockOf<'question'>, 'requestId' | 'questions' | 'answered' | 'replyText'>;

export interface QuestionCardProps extends Omit<QuestionCardSlotProps, 'block'> {
  block: QuestionBlock;
  /** The scope the card's timers belong to. */
  timers: TimerScope;
  /** Where artifact previews are loaded; the window's pictures unless given. */
  pictures?: PictureStore;
}

export function issueLabel(issue: CardIssue): string {
  return issue.kind === 'missing_uploads' ? 'Requires upload permission' : 'Different Studio login';
}

export const UPLOADS_TOOLTIP = 'Uploads custom meshes and textures to your Roblox account';

export function QuestionCard(props: QuestionCardProps) {
  return props.block.answered ? <AnsweredCard block={props.block} /> : <OpenCard {...props} />;
}

function AnsweredCard({ block }: { block: QuestionBlock }) {
  const [open, setOpen] = useState(false);
  const { summary, rows } = useMemo(
    () => answeredSummary(block.questions, sentAnswers(block.requestId), block.replyText),
    [block.questions, block.requestId, block.replyText],
  );
  const expandable = rows.length > 0;
  return (
    <div class="qc qc-answered">
      <button type="button" class="qc-summary" aria-expanded={expandable ? open : undefined} disabled={!expandable} onClick={() => setOpen((o) => !o)}>
        <Icon name="check" size={14} class="qc-summary-check" />
        <span class="qc-summary-text">
          <span class="qc-summary-head">Choices</span>
          {' · '}
          {summary}
        </span>
        {expandable && <Icon name={open ? 'chevron-down' : 'chevron-right'} size={14} />}
      </button>
      {open && expandable && (
        <dl class="qc-rows">
          {rows.map((row, i) => (
            <div class="qc-row" key={i}>
              <dt>{row.label}</dt>
              <dd>{row.value}</dd>
            </div>
          ))}
        </dl>
      )}
    </div>
  );
}

function OpenCard({ block, disabled, uploadIssue: issue, onRejectLowPoly, onZoom, onAnswer, timers, pictures: givenPictures }: QuestionCardProps) {
  const pictures = usePictures(givenPictures);
  const { requestId, questions } = block;
  const card = useAnswerDraft({ requestId, questions, issue, disabled, onAnswer, onRejectLowPoly, timers });
  const { draft, progress, locked, shown, openIndex, defaults } = card;
  const n = questions.length;

  return (
    <form
      class="qc"
      onSubmit={(event) => {
        event.preventDefault();
        card.submit();
      }}
    >
      <div class="qc-head">
        <span class="qc-badge" aria-hidden="true">
          <Icon name="sliders" size={14} />
        </span>
        <span class="qc-title">{n === 1 ? 'Quick choice' : 'Quick choices'}</span>
        {n > 1 && (
          <span class="qc-progress">
            <span class="qc-count">
              {progress.answeredCount}/{n}
            </span>
            <span
              class="qc-bar"
              role="progressbar"
              aria-label={`${progress.answeredCount} of ${n} answered`}
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round((progress.answeredCount / n) * 100)}
            >
              <span class="qc-bar-fill" style={{ width: `${Math.round((progress.answeredCount / n) * 100)}%` }} />
            </span>
          </span>
        )}
        {defaults && (
          <button type="button" class="qc-defaults" disabled={locked} onClick={card.takeDefaults}>
            {defaults}
          </button>
        )}
      </div>

      {questions.slice(0, shown).map((question, index) =>
        index === openIndex ? (
          <OpenQuestion
            key={question.id || index}
            requestId={requestId}
            question={question}
            index={index}
            count={n}
            record={draft.answers[index]!}
            answered={progress.answered[index]!}
            issue={issue}
            locked={locked}
            customOpen={draft.customOpen.has(index)}
            pulse={draft.pulse}
            pictures={pictures}
            onPick={(option) => card.pick(index, option)}
            onText={(text) => card.type(index, text)}
            onCustom={() => card.openCustom(index)}
            onEnter={() => card.enter(index)}
            onNext={() => card.choose(null)}
            onZoom={onZoom}
          />
        ) : (
          <button type="button" key={question.id || index} class="qc-folded" onClick={() => card.choose(index)}>
            <span class="qc-num">{progress.answered[index] ? <Icon name="check" size={13} /> : index + 1}</span>
            <span class="qc-folded-question">{question.question}</span>
            <span class="qc-folded-answer">{answerSoFar(draft.answers[index]) || (isRequired(question) ? 'Choose…' : 'Optional')}</span>
            <Icon name="chevron-right" size={14} />
          </button>
        ),
      )}

      <div class="qc-foot">
        <span class={progress.ready ? 'qc-state ready' : 'qc-state'}>{progress.ready ? 'Ready to build' : stepsLeftText(progress.stepsLeft)}</span>
        <button type="submit" class="btn btn-primary qc-send" disabled={locked || !progress.ready}>
          {draft.sending ? 'Sending…' : n === 1 ? 'Send' : 'Send choices'}
        </button>
      </div>
    </form>
  );
}

interface OpenQuestionProps {
  requestId: string;
  question: Question;
  index: number;
  count: number;
  record: AnswerRecord;
  answered: boolean;
  issue: UploadIssue | null;
  locked: boolean;
  customOpen: boolean;
  pulse: boolean;
  pictures: PictureStore;
  onPick: (option: string) => void;
  onText: (text: string) => void;
  onCustom: () => void;
  onEnter: () => void;
  onNext: () => void;
  onZoom: (picture: ZoomPicture) => void;
}

function OpenQuestion(props: OpenQuestionProps) {
  const { requestId, question, index, count, record, answered, issue, locked, customOpen, pulse } = props;
  const options = optionsOf(question);
  const tiles = hasOptionPreviews(question);
  const group = `q:${requestId}:${question.id || index}`;
  const style = isStyleQuestion(question);
  const hasUploadOptions = options.some((o) => optionNeedsUploads(question, o));
  const showField = options.length === 0 || record.text !== '' || customOpen;
  const textBlocked = isTextBlocked(question, record.text, issue);
  const placeholder = style && issue ? 'Blocky only until Low-poly uploads are enabled…' : options.length > 0 ? 'Custom note or alternative…' : 'Your answer…';

  return (
    <div class="qc-question" role="group" aria-labelledby={`${group}:label`}>
      <div class="qc-question-head">
        <span class="qc-num">{answered ? <Icon name="check" size={13} /> : index + 1}</span>
        <span class="qc-question-text" id={`${group}:label`}>
          {question.question}
          <span class="qc-suffix">{questionSuffix(question)}</span>
        </span>
        {count > 1 && answered && (
          <button type="button" class="link-button qc-next" onClick={props.onNext}>
            {index === count - 1 ? 'Done' : 'Next'}
          </button>
        )}
      </div>
      {options.length > 0 && (
        <div class={tiles ? 'qc-options qc-tiles' : 'qc-options'}>
          {options.map((option, i) => (
            <OptionChoice
              key={`${i}:${option}`}
              group={group}
              question={question}
              option={option}
              preview={tiles && Array.isArray(question.previews) ? (question.previews[i] ?? null) : undefined}
              selected={record.selected.includes(option)}
              issue={issue}
              locked={locked}
              pictures={props.pictures}
              onPick={() => props.onPick(option)}
              onZoom={props.onZoom}
            />
          ))}
        </div>
      )}
      {style && hasUploadOptions && issue && (
        <div class={pulse ? 'qc-callout pulse' : 'qc-callout'}>
          <IssueCallout issue={issue} form="style_question" />
        </div>
      )}
      {showField ? (
        <input
          type="text"
          class="qc-field"
          aria-label={question.question}
          placeholder={placeholder}
          value={record.text}
          disabled={locked}
          onInput={(event) => props.onText(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter' || event.isComposing) return;
            event.preventDefault();
            props.onEnter();
          }}
        />
      ) : (
        <button type="button" class="link-button qc-custom" disabled={locked} onClick={props.onCustom}>
          + Custom…
        </button>
      )}
      {textBlocked && issue && (
        <p class="qc-warning" role="alert">
          <Icon name="warning" size={13} />
          {`Custom / Low-poly styles require fixing the account issue above (${issueLabel(issue).toLowerCase()}), or choose Blocky.`}
        </p>
      )}
    </div>
  );
}

interface OptionChoiceProps {
  group: string;
  question: Question;
  option: string;
  /** Undefined when the question's options are not tiles; null for a tile without a preview. */
  preview: OptionPreview | null | undefined;
  selected: boolean;
  issue: UploadIssue | null;
  locked: boolean;
  pictures: PictureStore;
  onPick: () => void;
  onZoom: (picture: ZoomPicture) => void;
}

function OptionChoice({ group, question, option, preview, selected, issue, locked, pictures, onPick, onZoom }: OptionChoiceProps) {
  const parsed = parseOption(option);
  const mesh = optionNeedsUploads(question, option);
  const blocked = isOptionBlocked(question, option, issue);
  const tile = preview !== undefined;
  const src = usePreviewSource(tile ? preview : null, pictures);
  const [loadedSrc, setLoadedSrc] = useState<string | null>(null);
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const loaded = src !== null && loadedSrc === src;
  const alt = (typeof preview?.alt === 'string' && preview.alt) || parsed.title;
  const tooltip = blocked && issue ? `${issueLabel(issue)} — see instructions below` : parsed.detail || (mesh ? UPLOADS_TOOLTIP : undefined);
  const classes = ['qc-option', selected && 'selected', blocked && 'blocked', tile && 'qc-tile'].filter(Boolean).join(' ');

  const choice = (
    <label class={classes} title={tooltip}>
      <input
        type={isMultiple(question) ? 'checkbox' : 'radio'}
        name={group}
        class="qc-input"
        checked={selected}
        aria-disabled={locked || blocked ? 'true' : undefined}
        onClick={(event) => {
          // The card decides: a blocked or locked option never changes its mark by itself.
          event.preventDefault();
          onPick();
        }}
        onChange={() => {}}
      />
      {tile && (
        <span class={loaded ? 'qc-picture-box loaded' : 'qc-picture-box'}>
          {src && failedSrc !== src && <img class="qc-picture" src={src} alt={alt} onLoad={() => setLoadedSrc(src)} onError={() => setFailedSrc(src)} />}
          {!loaded && (
            <span class="qc-picture-fallback">
              <Icon name="image" size={18} />
              <span>{parsed.title}</span>
            </span>
          )}
        </span>
      )}
      <span class="qc-option-text">
        <span class="qc-option-line">
          <span class="qc-mark" aria-hidden="true">
            {selected && <Icon name="check" size={11} strokeWidth={2.5} />}
          </span>
          <span class="qc-option-title">
            {parsed.title}
            {mesh && <span class="qc-mesh"> (mesh)</span>}
          </span>
          {blocked && issue ? (
            <span class="qc-blocked">
              <Icon name="warning" size={12} />
              {issueLabel(issue)}
            </span>
          ) : (
            parsed.badge && <span class={`qc-option-badge ${parsed.badge.toLowerCase()}`}>{parsed.badge}</span>
          )}
        </span>
        {parsed.detail && <span class="qc-option-detail">{parsed.detail}</span>}
      </span>
    </label>
  );
  if (!tile) return choice;
  // The enlarge button stands beside the label, so pressing it never chooses the option.
  return (
    <div class="qc-tile-frame">
      {choice}
      {loaded && src && (
        <button
          type="button"
          class="icon-button qc-enlarge"
          title="Enlarge preview"
          aria-label={`Enlarge ${parsed.title} preview`}
          onClick={() => {
            const ref = artifactOf(preview ?? null);
            onZoom(ref ? { ref, caption: alt } : { src, caption: alt });
          }}
        >
          <Icon name="enlarge" size={13} />
        </button>
      )}
    </div>
  );
}

/** A preview's artifact reference as the service must send it, or null. */
function artifactOf(preview: OptionPreview | null): OptionPreview['ref'] | null {
  const ref = preview?.ref as Record<string, unknown> | null | undefined;
  if (!ref || typeof ref !== 'object') return null;
  const named = (field: string) => typeof ref[field] === 'string' && ref[field] !== '';
  return named('artifact_id') && named('kind') && named('manifest_sha256') ? (preview!.ref ?? null) : null;
}

/** Where a preview's picture comes from: its artifact, else the embedded picture of its key. */
function usePreviewSource(preview: OptionPreview | null, pictures: PictureStore): string | null {
  const ref = artifactOf(preview);
  const artifact = usePicture(ref, pictures);
  return ref ? artifact : previewImagePath(preview);
}

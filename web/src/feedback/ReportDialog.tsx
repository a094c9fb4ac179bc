// Reporting an AI reply, or AI output in general, as inappropriate or unsafe.
import { useState } from 'preact/hooks';
import { useCloud } from '../cloud/holder';
import { collapseWhiteSpace, cutToCharacters } from '../format/text';
import { publisherName, supportEmail } from '../build-constants';
import { reportAiContent } from '../telemetry';
import { Dialog } from '../ui/Dialog';
import { SendError, SendFooter, useDialogSend } from './DialogSend';
import './feedback.css';

export const reportReasons = [
  { id: 'inappropriate_output', label: 'Inappropriate or unsafe AI output' },
  { id: 'harassment_or_hate', label: 'Harassment or hateful content' },
  { id: 'child_safety', label: 'Child safety concern' },
  { id: 'copyright_ip', label: 'Copyright or intellectual property' },
  { id: 'other', label: 'Other safety concern' },
] as const;

export type ReportReason = (typeof reportReasons)[number]['id'];

const QUOTE_LENGTH = 180;
const DETAILS_LIMIT = 240;

/** The excerpt as the dialog quotes it: white space runs made single, trimmed, cut short. */
export function reportQuotation(excerpt: string): string {
  return cutToCharacters(collapseWhiteSpace(excerpt), QUOTE_LENGTH);
}

export function reportSuccessText(requestId: string | undefined): string {
  return requestId ? `Report submitted (Ref: ${requestId}). Our team will review it.` : 'Report submitted. Our team will review it.';
}

export interface ReportDialogProps {
  sessionId?: string | undefined;
  /** The reported message's text; none when opened from the settings. */
  excerpt?: string | undefined;
  onClose: () => void;
}

export function ReportDialog({ sessionId, excerpt, onClose }: ReportDialogProps) {
  const api = useCloud();
  const [reason, setReason] = useState<ReportReason>(reportReasons[0].id);
  const [details, setDetails] = useState('');
  const { sending, error, send } = useDialogSend(onClose, `You can also email ${supportEmail}.`);
  const quote = excerpt ? reportQuotation(excerpt) : '';

  const submit = () =>
    void send(async () => {
      const { requestId } = await reportAiContent(api.core, reason, details, excerpt ?? '', sessionId);
      return reportSuccessText(requestId);
    });

  return (
    <Dialog
      title="Report AI content"
      description={`Flag inappropriate, unsafe, or policy-violating AI output for review by ${publisherName}.`}
      onClose={onClose}
      footer={<SendFooter sending={sending} canSend={!sending} label="Submit report" onCancel={onClose} onSend={submit} />}
    >
      <div class="fb-dialog">
        {quote && <blockquote class="fb-quote">{quote}</blockquote>}
        <fieldset class="fb-reasons" role="radiogroup" aria-label="Reason for report">
          {reportReasons.map((r) => (
            <label class="fb-reason" key={r.id}>
              <input type="radio" name="report-reason" value={r.id} checked={reason === r.id} onChange={() => setReason(r.id)} />
              <span>{r.label}</span>
            </label>
          ))}
        </fieldset>
        <textarea
          class="fb-text"
          rows={3}
          maxLength={DETAILS_LIMIT}
          placeholder="Optional details about what went wrong…"
          aria-label="Additional details"
          value={details}
          onInput={(event) => setDetails(event.currentTarget.value)}
        />
        <SendError error={error} />
      </div>
    </Dialog>
  );
}
